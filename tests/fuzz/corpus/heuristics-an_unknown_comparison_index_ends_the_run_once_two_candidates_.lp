%@H
a v b.
