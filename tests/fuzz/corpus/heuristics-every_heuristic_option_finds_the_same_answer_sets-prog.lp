%@H
a v b. c v d. :- a, c. e :- not f, b. f :- not e.
