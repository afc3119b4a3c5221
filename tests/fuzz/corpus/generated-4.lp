-p0.
p0.
p0 :- p1(X0), p0, -p0, not p1(a).
p1(a) :- -p1(a), p1(X0), not p0, not p1(a).
p0 :- p0, p0, not p0, not p1(a).
p0 :- not p0, not p0.
:~ p0, -p1(X0). [4:2]
d(1).
d(2).
d(3).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
s1(3).
p0 :- #sum{X : s1(X), not s2(X,a), d(X)} = 0.
p1(Y) :- e(Y), #count{X : s1(X)} <= 3.
