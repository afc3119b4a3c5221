d(1). d(2). d(4).
s(X) v ns(X) :- d(X).
:- not 5 <= #sum{X : s(X)} <= 6.
big :- #max{X : s(X)} >= 4.
:- not big.
