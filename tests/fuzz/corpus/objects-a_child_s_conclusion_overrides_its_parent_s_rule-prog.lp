%@eIk
q(x). r(x).
a { -p(X) :- q(X). }
b : a { p(X) :- r(X). }
