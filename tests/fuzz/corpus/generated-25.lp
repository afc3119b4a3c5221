%@c
p0.
p3(b).
p0.
p3(a).
p0.
p1 :- p0, p1, not p2(a).
p3(X0) :- p0, p4, p3(X0), not p3(X0), not p0.
p3(b) :- not p4.
p0.
p3(X0) v p1 :- p4, p3(X0), not p4.
p0 v p4 :- p1.
p1 :- p1, p2(X0), p3(X0), not p1, not p0.
:- not p0, not p2(b).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
:- e(Y), #min{X : s1(X)} = 5.
p0 :- #max{X : s2(X,Z)} >= 1.
p2(Y) :- e(Y), 4 <= #count{X : s1(X), not s2(X,a)} <= 8.
:- 1 <= #count{X : s1(X), not s2(X,a), d(X)} <= 3.
p3(N) :- N = #count{X : d(X)}.
p0?
