p1.
p2.
p2 :- not p0(c), not p0(b).
p0(a) :- not p2, not p1.
p1 :- p2, p1, not p0(a), not p2.
p1 :- p0(b), not p0(a).
p1 v p0(b) :- p1, not p1, not p1.
:~ p2, p1. [2:1]
d(1).
d(3).
e(a).
e(b).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(3).
p0(Y) :- e(Y), not #count{X : s2(X,Y)} = 5.
