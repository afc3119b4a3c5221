%@eI
p(a). p(b). p(a).
p(c) :- q.
p(d).
r(f(a,1), [], v, "x y", 007).
