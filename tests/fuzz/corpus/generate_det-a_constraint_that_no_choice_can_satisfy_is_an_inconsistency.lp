%@d
a v b.
:- not a, not b.
c :- not d.
d :- not c.
:- c.
:- d.
