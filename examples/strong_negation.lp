% args: -silent
% Strong negation: -open(d) is an atom of its own; an atom and its strong negation
% never hold together.
door(d1). door(d2). locked(d2).
-open(D) :- door(D), locked(D).
open(D) :- door(D), not -open(D).
