%@F
prod(car, fiat, ferrari). prod(wine, barilla, fiat). prod(pasta, barilla, ferrari).
contr(ferrari, fiat, barilla, barilla).
strat(X) v strat(Y) :- prod(P, X, Y).
strat(W) :- contr(W, X, Y, Z), strat(X), strat(Y), strat(Z).
