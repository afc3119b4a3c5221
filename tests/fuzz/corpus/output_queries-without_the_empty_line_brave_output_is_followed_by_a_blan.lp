%@b
a.
a?
