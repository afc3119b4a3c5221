%@s
edge(1,2). edge(2,3). edge(3,1). edge(4,5).
reach(X,Y) :- edge(X,Y).
reach(X,Z) :- reach(X,Y), reach(Y,Z).
