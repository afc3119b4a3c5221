%@c
p1.
p0(a,a).
p1 :- -p0(X0,X1), p0(X1,b), not p0(b,X1).
p0(X0,a) v p1 :- p1, -p0(a,X0), -p1, not p1.
-p1 :- -p0(X0,b).
p0(a,X0) :- p0(X0,b), p1, -p1, not p0(X0,X0).
d(1).
d(3).
d(4).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
p1 :- 1 <= #count{X : s1(X), not s2(X,a), d(X)} <= 3.
:- e(Y), not #sum{X : s1(X)} <= 0.
p0(X0,X1)?
