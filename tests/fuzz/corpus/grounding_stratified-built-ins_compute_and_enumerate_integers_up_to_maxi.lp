#maxint=6.
n(1). n(2). n(3).
sq(X,Y) :- n(X), Y = X * X.
next(X,Y) :- n(X), #succ(X,Y).
pred(X,Y) :- n(Y), #succ(X,Y).
sum(X,Y,Z) :- n(X), n(Y), X < Y, Z = X + Y.
split(X,Y) :- Z = X + Y, n(Z), X <= Y.
small(X) :- #int(X), X < 2.
