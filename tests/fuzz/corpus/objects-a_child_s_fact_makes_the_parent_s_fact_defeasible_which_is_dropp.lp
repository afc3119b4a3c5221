%@eI
r(x).
a { -p(x). }
b : a { p(x). }
