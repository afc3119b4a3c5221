a :- not b.
c :- a, not d(1).
