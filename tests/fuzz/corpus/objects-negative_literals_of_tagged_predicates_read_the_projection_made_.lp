%@Ik
r(x). r(y).
a { -p(x). s(X) :- r(X), not p(X). t(X) :- r(X), not p(X), not -p(X). }
b { p(y). }
:- r(X), not p(X), not s(X).
