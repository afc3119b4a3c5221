p0(a,c).
p1(b,c).
p1(X0,X0) :- p1(b,b), p2, p1(X0,X0).
p2 v p0(X0,X0) :- p0(c,X0), not p2, not p0(X0,a).
p0(b,a) v p2 :- p2, p2, p2, not p2, not p0(b,c).
p2 v p1(X0,b) v p2 :- p2, p1(X0,c), p0(a,X0), not p1(X0,X0).
d(1).
d(2).
d(3).
d(4).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(1).
:- not #max{X : s2(X,Z)} <= 0.
:- e(Y), 0 <= #count{X : s1(X), not s2(X,a)} <= 5.
:- e(Y), not 2 <= #sum{X : s2(X,Y)} <= 2.
:- e(Y), #min{X : s1(X), not s2(X,a)} <= 1.
