%@ha
a v b v c.
