node(1). node(2). node(3). node(4). node(5).
edge(1,2). edge(2,3). edge(3,1). edge(4,5).
reach(X,Y) :- edge(X,Y).
reach(X,Z) :- reach(X,Y), reach(Y,Z).
cyclic(X) :- reach(X,X).
acyclic(X) :- node(X), not cyclic(X).
leaf(X) :- acyclic(X), not hasout(X).
hasout(X) :- edge(X,Y).
