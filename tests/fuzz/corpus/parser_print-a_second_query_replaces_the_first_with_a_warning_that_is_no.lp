p(a)?
p(X), not q(X)?
r(.
