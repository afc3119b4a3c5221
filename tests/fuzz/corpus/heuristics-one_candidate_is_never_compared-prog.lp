%@H
a :- not a.
