p(1,a). p(1,b). p(2,a).
c(N) :- N = #count{X : p(X,Y)}.
d(N) :- N = #count{X : p(X,Y), p(X,a)}.
