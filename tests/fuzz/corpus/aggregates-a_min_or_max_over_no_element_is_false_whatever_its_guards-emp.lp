r(1).
p(X) v np(X) :- r(X).
a :- #min{X : p(X)} >= 0.
b :- #max{X : p(X)} <= 5.
c :- #count{X : p(X)} <= 5.
