%@i
p(1).
q :- not 1 <= #count{X : p(X)}.
r(1). r(2).
s(X) v t(X) :- r(X).
u :- not 1 <= #count{X : s(X)}.
v :- 3 <= #count{X : s(X)}.
w :- 1 < #sum{X : s(X)} < 4.
