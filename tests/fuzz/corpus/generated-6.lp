p1(a).
p2(b).
p1(a).
p2(b).
p2(X0) v p2(a) :- p2(X0).
:~ not p0(b). [3:2]
:~ not p0(c). [3:2]
:~ p0(b), p1(X0), not p0(b), not p3. [3:2]
