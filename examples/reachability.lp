% args: -silent
% Which nodes can be reached from node a?
edge(a,b). edge(b,c). edge(c,a). edge(c,d). edge(e,f).
reach(X) :- edge(a,X).
reach(Y) :- reach(X), edge(X,Y).
