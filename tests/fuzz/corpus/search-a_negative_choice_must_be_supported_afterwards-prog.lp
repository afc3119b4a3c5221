a :- b. b v c. d :- not a.
