d(1). d(2). d(3).
s(X) v ns(X) :- d(X).
:- not 2 <= #times{X : s(X)} <= 3.
