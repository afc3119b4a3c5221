p(X) :- #f(Y, X).
