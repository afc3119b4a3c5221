%@i
a v b.
c :- not d.
d :- not c.
e :- c, a.
c.
