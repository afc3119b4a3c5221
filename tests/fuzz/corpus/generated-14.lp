p4.
p2.
p0 :- p4, p2, not p2.
-p1(1,a) v p2.
p2 v p3(a,1) v p2 :- p2, p2, p2, not p3(1,1), not p2.
-p1(a,1) :- -p2, p2.
