%@d
p v q.
r :- p.
r :- q.
