% args: -silent -cautious
% Cautious reasoning: which bindings hold in every answer set?
person(ann). person(bob).
home(P) v away(P) :- person(P).
known(P) :- person(P).
known(X)?
