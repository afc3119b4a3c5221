p0(a,a).
p2(a).
p2(1).
p2(c).
p2(1).
p1 :- p2(X0).
d(2).
d(3).
d(4).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(4).
p2(Y) :- e(Y), #count{X : s1(X)} = 2.
:- e(Y), 1 <= #max{X : s1(X)} <= 5.
p2(Y) :- e(Y), not 5 <= #min{X : s1(X), not s2(X,a)} <= 3.
:- e(Y), not #min{X : s1(X)} <= 5.
p2(N) :- N = #count{X : d(X)}.
