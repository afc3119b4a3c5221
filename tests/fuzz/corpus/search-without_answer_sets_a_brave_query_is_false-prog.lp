%@b
a v b. :- a. :- b.
a?
