% args: -silent
% Every person is at home or away; a disjunction holds minimally.
person(ann). person(bob).
home(P) v away(P) :- person(P).
