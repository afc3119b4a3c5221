p1.
p0.
p1.
p1 :- p1.
p1 :- not p0.
p1 :- p0, p1, p0.
p0 :- p1.
:- p1, p0, not p0.
:- p1, p1, not p0.
