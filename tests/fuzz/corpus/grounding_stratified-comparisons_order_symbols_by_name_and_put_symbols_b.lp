c(a). c(b). c(1).
before(X,Y) :- c(X), c(Y), X < Y.
