p2.
p3(a).
p1(a,b).
p0(c,c).
p0(b,c).
p3(a) v p1(X1,X2) :- p1(X0,X0), p0(X1,X2), p0(a,X3), not p3(c), not p3(X1).
p1(a,X0) :- p3(X0), p0(b,X1), p0(X0,c), not p2, not p1(c,a).
p1(b,c) :- not p0(b,c).
p0(X0,X0) v p1(X1,X1) :- p1(X0,X0), p2, p1(a,X1).
p0(b,a) :- p2, p1(X0,a).
:- p3(X0).
:~ not p2, not p2. [2:1]
:~ p2, not p2, not p0(c,b). [1:1]
:~ p3(X0), not p1(X0,b). [4:1]
d(1).
d(2).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(1).
:- 5 <= #sum{X : s1(X), not s2(X,a), d(X)} <= 8.
p3(N) :- N = #count{X : d(X)}.
