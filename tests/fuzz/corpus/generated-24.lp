p4.
p4.
p3(a) v p4.
p1(X0) v p2(X2,X2) v p2(X2,X0) :- p3(X0), p3(X1), p2(X2,X2).
:- p4, not p1(a).
:~ p3(X0). [4:1]
:~ p2(X0,c), p2(X0,X0). [4:1]
