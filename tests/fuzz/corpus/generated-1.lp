p1.
p1.
p2(c) v p2(a) :- p2(b), p1, not p1, not p1.
