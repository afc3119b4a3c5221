%@I
t. r(z).
a { -p(x) :- t. -p(y) :- t. }
b : a { p(y). p(X) :- r(X). p(x). }
