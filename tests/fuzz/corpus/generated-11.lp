p0(a).
p1.
p0(a).
p1.
p1.
p0(a) v p1 v p1 :- not p0(a), not p0(a).
p0(a) :- not p0(a).
p0(a) :- p0(X0), p1, not p1, not p1.
p1 v p0(a) v p1.
:~ p1. [1:1]
:~ p0(X0), p1. [4:1]
