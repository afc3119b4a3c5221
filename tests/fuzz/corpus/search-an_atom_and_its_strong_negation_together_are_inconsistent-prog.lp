a. -a :- a.
