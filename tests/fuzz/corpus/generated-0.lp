p0.
p3(a).
p0 :- p3(a), p3(X0), p1(X0).
p1(b) :- not p0, not p3(c).
p1(b) :- not p1(b), not p3(c).
p3(c) :- p1(b).
p2(a).
p3(X1) :- p3(X0), p1(X1), not p3(X0).
p3(X0) :- p1(X0), p2(X1), p0.
:~ p3(a), p1(a), not p1(b), not p2(c). [3:2]
:~ p0, not p1(c). [2:2]
