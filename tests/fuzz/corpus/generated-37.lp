%@b
p3.
p4(a).
p0.
p4(a).
p5(a).
p3 :- p0, -p1(X0), p5(a), not p2(X0), not p4(X0).
p3 :- -p3, not -p0, not p4(a).
-p5(a).
p3 :- -p1(a), not -p1(a), not p2(a).
p0.
p0 :- p3, p0, p0, not p3, not p0.
p4(a) :- p5(a), not p1(a).
:- p2(X0), -p3, not p4(a), not p2(a).
d(1).
d(2).
d(3).
d(4).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
p3 :- #sum{X : s1(X)} = 1.
p3 :- not #min{X : s1(X), not s2(X,a), d(X)} = 0.
:- not #max{X : s1(X)} = 0.
p3 :- not #min{X : s1(X), not s2(X,a), d(X)} = 5.
p3?
