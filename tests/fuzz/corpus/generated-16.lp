%@b
p3(a).
p5(a,X0) :- -p1(a,X0), p3(X0), -p3(X0), not p3(a), not p0(X0).
p5(X0,X0) :- p0(X0), -p3(X0), p3(a), not p0(a).
d(1).
d(2).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(4).
:- not 0 <= #max{X : s1(X)} <= 1.
p2 :- #max{X : s1(X)} = 5.
p2 :- #min{X : s1(X), not s2(X,a), d(X)} = 0.
p0(Y) :- e(Y), 0 <= #min{X : s2(X,Y)} <= 1.
p3(N) :- N = #count{X : d(X)}.
p0(X0)?
