t.
a { -p(x) :- t. }
c { -p(x) :- t. }
b : a { p(x) :- t. }
d : a, c { p(x) :- t. }
