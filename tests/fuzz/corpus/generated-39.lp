p1(a).
p1(a).
p0(X0,b) :- p0(a,X0), p0(b,b), p1(a).
p1(X0) :- p0(X0,b), p1(X1), p2(X0), not p2(a).
p0(X1,X0) :- p2(X0), p0(X1,X0), not p1(X1).
p0(b,a) :- p2(a), not p0(a,b), not p2(b).
p2(b) :- p2(b), p2(b), not p1(b).
p1(a).
p1(X0) :- p0(X0,X1), p2(b).
:~ p0(b,b), not p1(a). [3:2]
:~ p0(b,X0), not p2(X0), not p2(X0). [2:1]
:~ p2(b), p2(a), not p2(a), not p0(a,b). [1:2]
