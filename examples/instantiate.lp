% args: -silent -instantiate
% The ground program: the rules that remain after the facts and certain atoms are applied.
node(1). node(2). edge(1, 2).
in(X) v out(X) :- node(X).
:- in(X), in(Y), edge(X, Y).
