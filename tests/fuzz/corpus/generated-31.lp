p2.
p2.
p0(a).
p2.
p0(a) :- not p0(a).
p1(X0) :- p1(X0), p2.
p1(a) :- not p1(a).
:- p2, p2, not p2.
:- not p0(a), not p2.
