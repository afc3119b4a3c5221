%@b
p(1) v p(2). p(3) :- not p(1).
p(X)?
