p2.
p2.
p2.
p2 :- p1, p2, p3(X0), not p2, not p2.
p2 :- p2, p3(b), not p1.
p0(X0) :- p3(X0).
p2 :- p3(X0), not p3(X0), not p3(X0).
p2 :- p0(X0), not p0(b).
:~ p2, p3(b). [4:2]
d(1).
d(2).
d(3).
d(4).
e(a).
s1(X) v ns1(X) :- d(X).
s2(X,Y) v ns2(X,Y) :- d(X), e(Y).
:- not #sum{X : s1(X)} >= 3.
:- not #sum{X : s1(X), not s2(X,a), d(X)} <= 0.
p3(Y) :- e(Y), #max{X : s1(X)} <= 6.
p3(N) :- N = #count{X : d(X)}.
