a v b. c v d.
