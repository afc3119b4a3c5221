p0(b,a).
p2(a).
p2(b).
p5.
p3(b,b).
p1 v p1 :- p1, not p1, not p2(b).
p1 v p0(b,b) :- not p0(a,b), not p5.
p3(b,b) v p0(a,a) :- p4(a), not p3(b,b).
p5 :- p5, p1.
p5 v p2(b) :- p1, p3(a,b), not p3(a,a), not p2(a).
:- p5, not p5, not p5.
:~ not p3(b,a), not p0(b,b). [4:2]
