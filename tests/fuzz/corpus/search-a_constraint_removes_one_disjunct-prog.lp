a v b v c. :- a.
