p1(c).
p3.
p1(c).
p2(a).
p1(b).
p0 :- p1(a), not p2(1), not p0.
p1(c).
p1(b) v p2(X0) :- p3, p2(X0).
p2(b) :- p3, not p3, not p3.
