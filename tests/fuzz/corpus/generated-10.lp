p4.
p0.
p4.
p1(c).
-p3(b) :- p2, p2.
p0.
-p4 :- -p1(X0), p3(X1), p1(X1), not p0.
p0 :- p4, p2, not -p5(a).
-p3(c) :- not -p4.
:~ p2, not p0, not p2. [4:1]
d(1).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(1).
p2 :- 0 <= #count{X : s2(X,Z)} <= 4.
p1(Y) :- e(Y), not #count{X : s1(X)} = 4.
p1(Y) :- e(Y), #max{X : s1(X)} >= 2.
