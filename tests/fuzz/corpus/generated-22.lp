p1(a,a).
p1(a,X1) :- p1(X0,a), p0(X1), not p0(X0), not p1(X0,X0).
p0(a) :- not p1(1,1).
p0(b) :- p0(a), -p0(a).
-p1(X0,1) :- p1(a,X0), not -p0(X0), not -p0(X0).
-p0(b) :- p1(X0,b), p1(1,X0).
-p0(X0) :- -p1(1,X0), p0(a), p0(X0), not p0(X0).
-p1(1,a) :- not p0(a), not p1(b,b).
:- p0(X0), not p1(X0,X0).
:- not -p1(1,1).
:~ -p1(X0,1), not p1(1,X0). [2:1]
d(1).
d(2).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
:- 3 <= #count{X : s1(X)} <= 1.
:- #max{X : s1(X)} <= 2.
p0(N) :- N = #count{X : d(X)}.
