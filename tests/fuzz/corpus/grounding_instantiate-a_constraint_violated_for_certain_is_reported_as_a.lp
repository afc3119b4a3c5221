%@i
q(1). q(2).
a v b.
p(X) :- q(X).
:- a, b.
:- p(X), X > 1.
