p5(a).
p0.
p0.
p2.
p2 :- p5(X0), not p1.
-p0 :- p4(a,X0), -p4(X1,X2), p3(a), not -p0.
p4(X1,X1) :- p1, p4(X0,X1), not -p1, not p2.
:- p4(a,X0), -p0, not -p3(X0), not p5(X0).
:- not p4(a,a).
