p v -p. q :- p. q :- -p.
