%@d
a :- not b.
b :- not a.
c.
d :- c, not e.
