%@i
n(1). n(2).
p(X) v q(X) :- n(X).
r(X) :- p(X), not s(X).
s(X) :- q(X), not r(X).
t :- r(1).
:- t, s(2).
u(X) :- n(X), not p(X).
w(X) :- n(X), not w2(X).
w2(X) :- n(X), not w(X).
:~ w(X), n(X). [X:1]
