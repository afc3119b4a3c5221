%@I
r.
a { -p :- r! }
q :- not p.
