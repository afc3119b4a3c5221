%@b
p4(a).
p1(a).
p3.
p3.
p1(a) :- not p0, not p3.
p1(a) :- not p1(a).
p4(X0) :- p4(X0), p2(a), not p1(a).
d(1).
d(3).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
:- 2 <= #max{X : s2(X,Z)} <= 4.
p3 :- not #sum{X : s2(X,Z)} = 2.
p4(X0)?
