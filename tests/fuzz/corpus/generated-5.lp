p4(b,c).
p1(b,a).
p4(X1,X1) :- p2(X0), p3(X1), not p4(X1,X0).
:- p2(X0).
:- p4(b,b), not p4(c,c).
:~ p0. [4:1]
:~ p2(X0), p1(c,b), not p2(X0). [2:2]
d(2).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(4).
p0 :- #sum{X : s1(X), not s2(X,a), d(X)} = 2.
:- #count{X : s2(X,Z)} = 4.
p2(Y) :- e(Y), not #max{X : s1(X), not s2(X,a)} >= 4.
p0 :- #sum{X : s1(X), not s2(X,a), d(X)} = 3.
