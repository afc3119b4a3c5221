% args: -silent
% Aggregates count or sum a set of tuples; an assignment binds the result.
#maxint = 100.
item(hat, 3). item(book, 10). item(pen, 1).
count(N) :- N = #count{I : item(I, P)}.
total(S) :- S = #sum{P, I : item(I, P)}.
cheap(I) :- item(I, P), P < 5.
some_cheap :- 2 <= #count{I : cheap(I)}.
