p(a).
s :- #sum{X : p(X)} > 1.
