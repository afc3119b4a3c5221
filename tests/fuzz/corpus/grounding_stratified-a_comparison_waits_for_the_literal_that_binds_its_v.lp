q(1). q(2). r(2).
p(X) :- X < Y, q(X), r(Y).
