r(1). r(2).
p(X) v q(X) :- r(X).
c(N) :- N = #count{X : p(X)}.
