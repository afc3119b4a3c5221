r(1).
p(X) :- not q(X).
p(X) :- r(X), not q(X).
p(X) :- q(Y),
        X < Y.
p(X).
:- q(X), not t(X,Y).
:~ r(X). [Y:1]
s :- #count{X : r(X), not u(X,Y)} > 1.
