p1(b).
p3(a).
p1(b).
p3(b).
p2(a).
p1(b) :- p2(X0), p1(a), p1(X0), not p1(b).
p2(b) :- p0, p0, p3(b), not p2(b).
p2(X0) :- p2(X0), p0.
:~ p0, p0. [3:1]
:~ p2(a), p3(a), not p2(a), not p1(b). [3:1]
d(2).
d(3).
d(4).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
p3(Y) :- e(Y), #sum{X : s2(X,Y)} <= 8.
