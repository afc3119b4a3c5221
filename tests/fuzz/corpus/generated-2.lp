p2.
p3 :- p2, p1(X0), p3, not p1(1).
p0(X0) v p0(X0) v p1(X0) :- p0(a), p0(X0), not p3, not p2.
p2 :- p3, p2, p1(X0), not p2, not p3.
p2 v p1(a) :- p1(1), not p2, not p0(a).
:- p0(X0).
:~ p1(1), p0(a), not p2, not p2. [1:2]
:~ not p0(a), not p2. [3:1]
