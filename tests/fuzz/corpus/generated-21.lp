%@c
p1(1).
p1(1).
p0(b,a).
p0(b,b) :- not p0(1,1), not p1(a).
p0(1,c).
p0(X0,X0) :- p1(a), p1(1), p0(c,X0), not p0(b,X0).
p1(a) v p0(b,b) :- not p1(c).
p1(X0) :- p1(1), p0(X0,a), p1(X0), not p1(X0).
p0(a,X0) v p1(X1) v p1(b) :- p0(a,X0), p0(X1,X2), not p1(1).
p0(X0,X1)?
