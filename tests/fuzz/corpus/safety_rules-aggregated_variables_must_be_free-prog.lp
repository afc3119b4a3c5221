r(1).
p(X) :- r(X), #count{X : r(X), q(X)} > 1.
p(X) :- X = #count{X : r(X)}.
