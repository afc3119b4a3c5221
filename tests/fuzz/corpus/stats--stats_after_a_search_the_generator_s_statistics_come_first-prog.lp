%@th
a v b.
:- a.
