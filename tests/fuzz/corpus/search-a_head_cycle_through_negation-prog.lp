x v y :- not z. z v w :- not x. y :- w. w :- y.
