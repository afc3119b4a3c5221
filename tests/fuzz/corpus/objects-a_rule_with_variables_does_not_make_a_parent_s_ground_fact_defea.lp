%@eI
r(x).
a { -p(x). }
b : a { p(X) :- r(X). }
