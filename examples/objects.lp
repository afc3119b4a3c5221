% args: -silent
% Objects with inheritance: a child's conclusion overrides its parent's rule.
q(x). r(x).
a { -p(X) :- q(X). }
b : a { p(X) :- r(X). }
