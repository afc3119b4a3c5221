p1(a).
p2(a).
p1(a) :- not p2(a), not p1(a).
d(2).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(3).
:- #sum{X : s1(X), not s2(X,a), d(X)} = 4.
