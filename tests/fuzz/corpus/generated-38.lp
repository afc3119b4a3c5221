p0.
p0 :- p1(X0), p1(X1), not p1(c).
p0 :- p0, not p0, not p1(c).
p0 :- p1(X0), not p0.
p0 :- p0, p0, p1(c).
:- p1(a), not p0.
:~ p1(X0), not p1(X0). [1:2]
:~ p1(X0), p0. [1:2]
d(2).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(2).
p0 :- not #min{X : s1(X), not s2(X,a), d(X)} <= 5.
p0 :- #min{X : s1(X)} = 0.
p0 :- not #count{X : s1(X), not s2(X,a), d(X)} >= 4.
p1(Y) :- e(Y), not #min{X : s2(X,Y)} = 3.
