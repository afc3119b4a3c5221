%@h
a v b.
c v d :- a.
