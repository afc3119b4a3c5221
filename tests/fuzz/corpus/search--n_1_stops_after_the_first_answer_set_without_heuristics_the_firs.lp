%@h1
a v b. c :- a. c :- b.
