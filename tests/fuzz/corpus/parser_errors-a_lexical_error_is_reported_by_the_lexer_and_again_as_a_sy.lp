p(a) & q.
r(_x).
ok(1).
s("open.
