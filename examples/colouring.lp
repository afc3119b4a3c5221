% args: -silent -n=1 -filter=col
% Three-colouring of a small graph: every node gets exactly one colour, and the two ends of
% an edge never share one.
#maxint = 6.
node(1..6).
edge(1,2). edge(1,3). edge(2,3). edge(2,4). edge(3,5). edge(4,5). edge(4,6). edge(5,6).

col(N, red) v col(N, green) v col(N, blue) :- node(N).
:- edge(X, Y), col(X, C), col(Y, C).
