p3.
p0.
p0.
p0 v p0 :- -p1(c).
p1(X0) :- p1(X0), -p2(X0), p1(c), not -p2(a).
p0 :- -p3, p1(X0).
p2(c) v -p2(b) v p3 :- -p2(X0), -p3, p3, not p1(X0), not -p0.
p2(a) v p1(b) :- not p3.
p0 :- p1(X0), p0.
:~ -p3. [2:1]
d(1).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
:- #sum{X : s1(X)} >= 3.
p1(N) :- N = #count{X : d(X)}.
