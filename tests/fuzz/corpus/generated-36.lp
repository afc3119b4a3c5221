p5(1).
p0 v p5(a) v p1 :- p5(X0), p1.
p4(a,a) v p5(a) :- p0, not p4(1,1).
p2(a) :- not p2(a), not p4(a,a).
p5(X0) :- p5(X0), p3(X0).
p3(X0) :- p4(X0,1), p5(1), p4(X0,1).
p4(1,1) :- p5(1), p1.
:- p3(X0).
:~ p4(X0,a), not p4(X0,1), not p3(X0). [1:2]
d(1).
d(2).
d(3).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(2).
p2(Y) :- e(Y), 2 <= #max{X : s1(X)} <= 3.
p1 :- not 0 <= #max{X : s1(X)} <= 7.
p1 :- #min{X : s2(X,Z)} >= 5.
p3(N) :- N = #count{X : d(X)}.
