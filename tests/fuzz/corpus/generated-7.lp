%@b
p1.
p0(a,X0) :- p1, p0(a,a), p0(1,X0).
p1 :- p0(X0,X0), not p0(X0,1), not p1.
p1 :- not p1, not p0(a,a).
p1 :- p0(X0,X0), not p0(X0,1).
p0(a,1)?
