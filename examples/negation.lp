% args: -silent
% Default negation: fly unless known to be abnormal.
bird(tweety). bird(sam). penguin(sam).
abnormal(X) :- penguin(X).
flies(X) :- bird(X), not abnormal(X).
