% args: -silent
% Arithmetic needs #maxint (or -N=); #int(X) ranges over 0..#maxint.
#maxint = 10.
num(X) :- #int(X), X < 4.
double(X, Y) :- num(X), Y = X + X.
bigger(X, Y) :- num(X), num(Y), X > Y.
