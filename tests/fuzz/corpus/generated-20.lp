p4(a,a).
p1(a).
p3(a).
p3(a) :- p0(X0), not p4(X0,X0).
p3(X0) v p0(a) v p2(a) :- p5, p3(X0), not p0(a), not p2(X0).
p3(a) :- p3(X0).
p0(a) :- p3(a), p5, p4(a,a), not p3(a).
d(3).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(3).
p0(Y) :- e(Y), not #min{X : s1(X)} >= 0.
p5 :- 4 <= #max{X : s1(X)} <= 4.
p5 :- #sum{X : s1(X), not s2(X,a), d(X)} <= 5.
