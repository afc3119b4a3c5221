p1.
p0(1,1).
p0(a,a).
p1.
p2(a).
p0(a,X0) :- p1, p2(X0), p0(X0,X0), not p1, not p2(X0).
p1 v p2(X0) v p2(1) :- p1, p2(X0), not p0(X0,X0), not p0(a,a).
p0(a,a).
p1 v p1 :- p2(X0).
:- p2(X0), not p0(1,1).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
p1 :- #min{X : s2(X,Z)} >= 2.
