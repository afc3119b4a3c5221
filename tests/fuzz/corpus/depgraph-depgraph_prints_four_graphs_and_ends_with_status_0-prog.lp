%@G
a v b.
c :- a, not d.
d :- c.
