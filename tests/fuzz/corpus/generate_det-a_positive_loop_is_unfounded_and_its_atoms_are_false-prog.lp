%@d
x :- y.
y :- x.
z :- not x.
w :- not z, u.
u v t.
