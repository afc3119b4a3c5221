a v b. a :- b. b :- a.
