% args: -silent -det
% Deterministic consequences: what holds in every answer set before any guess is made.
edge(a, b). edge(b, c).
reach(X, Y) :- edge(X, Y).
reach(X, Z) :- reach(X, Y), edge(Y, Z).
colour(X, red) v colour(X, blue) :- reach(a, X).
