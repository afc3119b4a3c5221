%@o
q(1). r(2).
p(X) :- q(X), X < Y, r(Y).
