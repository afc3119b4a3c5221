p(a).
p(a q.
r :- , s.
t(b).
:- u(X.
w(X) :- t(X).
