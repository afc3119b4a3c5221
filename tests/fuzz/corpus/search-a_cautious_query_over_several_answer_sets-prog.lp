%@c
a v b. c :- a. c :- b.
c?
