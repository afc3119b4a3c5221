% Which stations can be reached from which: computed inside the database.
reach(X,Y) :- link(X,Y).
reach(X,Z) :- reach(X,Y), link(Y,Z).
