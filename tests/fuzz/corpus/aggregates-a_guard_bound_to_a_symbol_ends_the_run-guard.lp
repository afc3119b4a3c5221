p(1). q(a).
s(Y) :- q(Y), #count{X : p(X)} > Y.
