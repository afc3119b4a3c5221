p2(c).
p5(b).
p3.
p1(a,a).
p0(b).
p3 :- p3, p0(X0), not p3, not p0(c).
p3 v p0(b) :- not p4(a).
p2(b) :- p2(X0), p0(a), p0(c).
p2(c) :- not p0(a), not p5(c).
p2(a) v p0(a) v p2(b) :- not p2(a), not p3.
p2(c) :- p2(c).
p0(c).
:- p3, not p5(a).
:~ not p1(c,b). [1:1]
:~ p2(X0). [2:1]
d(4).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
p3 :- #sum{X : s1(X)} = 4.
p3 :- not #min{X : s2(X,Z)} = 1.
