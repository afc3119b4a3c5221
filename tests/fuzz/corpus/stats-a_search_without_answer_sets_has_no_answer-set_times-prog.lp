%@th
a :- not a.
