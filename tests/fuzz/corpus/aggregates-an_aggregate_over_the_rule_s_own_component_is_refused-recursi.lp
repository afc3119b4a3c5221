r(1). r(2).
p(X) :- r(X), #count{Y : p(Y)} > 1.
