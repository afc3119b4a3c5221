a :- b. b :- a. c :- not a.
