% args: -silent -brave
% Brave reasoning: is the query true in some answer set?
home(ann) v away(ann).
home(ann)?
