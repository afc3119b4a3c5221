%@db
a.
a?
