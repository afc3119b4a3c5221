p2(a).
p0(a).
p1(a,b).
p1(b,b) :- not p2(1), not p0(a).
p1(X0,X0) v p1(X0,b) v p0(X0) :- p0(a), p0(X0).
p2(X0) :- p2(X0), p1(X0,X0), p0(X0).
p1(b,1) :- not p1(b,b).
:- p0(1), not p0(a), not p1(1,a).
:~ p2(X0), p2(X0). [1:2]
d(1).
d(2).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(4).
:- not #sum{X : s2(X,Z)} >= 0.
:- not 2 <= #count{X : s1(X)} <= 5.
:- #count{X : s1(X), not s2(X,a), d(X)} <= 8.
:- e(Y), not #sum{X : s1(X)} <= 0.
