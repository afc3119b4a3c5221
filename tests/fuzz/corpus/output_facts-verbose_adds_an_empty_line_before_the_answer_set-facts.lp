%@v
a.
