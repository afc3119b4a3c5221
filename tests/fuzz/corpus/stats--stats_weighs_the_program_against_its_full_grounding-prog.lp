%@i
q(a,b). s(c).
p(X) :- q(X,Y), not r(Y).
