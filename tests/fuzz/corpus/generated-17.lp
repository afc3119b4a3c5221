p4(1).
p0.
p2(a) :- not -p4(a).
p3(1,a) :- not p0, not p1(1).
p0 :- p0, p4(X0), p1(X1), not p2(X0), not -p1(X1).
p2(1) :- not -p4(a), not p1(1).
:- p3(X0,1), p2(1).
:- p3(X0,1), not p0, not p3(X0,1).
