%@Ikw
p(X) :- q(X), not s(X), X == a, q(X).
r(X,Y) :- q(X), Y == X.
:- q(X), 3 == X.
:~ q(X), X == 3. [X:2]
:~ q(X). [2.5:1]
