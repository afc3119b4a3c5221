p(X) :- q(Y), X = Y + 1.
q(7).
#maxint = 5.
#maxint = 6.
r(#maxint).
