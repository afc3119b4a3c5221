%@eI
p(a). -p(b). q(a,b).
r(X) :- q(X,Y), not -p(Y).
