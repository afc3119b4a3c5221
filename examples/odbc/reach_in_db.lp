% Which city can be reached from which: run with -DBSupport, the database computes it
% over the table that the directive file maps to link.
reach(X,Y) :- link(X,Y).
reach(X,Z) :- reach(X,Y), link(Y,Z).
