p(1). p(2).
c(N) :- N = #count{X : p(X)}.
t(N) :- N = #times{X : p(X)}.
s(N) :- N = #sum{X : p(X)}.
mx(N) :- N = #max{X : p(X)}.
mn(N) :- N = #min{X : p(X)}.
none(N) :- N = #max{X : q(X)}.
q(X) :- p(X), X > 5.
