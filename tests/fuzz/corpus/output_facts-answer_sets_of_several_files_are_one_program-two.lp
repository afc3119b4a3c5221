b.
