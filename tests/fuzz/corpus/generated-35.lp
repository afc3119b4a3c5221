p2.
p2 :- p0(X0), p0(X1), not p2, not p2.
p0(1) :- p0(b), p1(b), not p1(c), not p0(c).
p1(1) :- p0(c), p1(X0), not p2, not p1(a).
p2.
p0(a) :- not p0(a).
p2 :- not p1(c), not p1(1).
p1(b) :- p2, not p1(b), not p2.
:~ p1(1), not p2, not p1(1). [3:2]
