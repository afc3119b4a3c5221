a :- not a, b. b :- not c. c :- not b.
