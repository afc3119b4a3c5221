% args: -silent
% An integrity constraint removes the answer sets that satisfy its body.
in(a) v out(a). in(b) v out(b).
:- in(a), in(b).
:- out(a), out(b).
