% args: -silent -FPopt blocks.plan
% Planning: the blocks of blocks.plan, and where a block may stand. The planning file
% declares the fluents and actions; this file is the background knowledge they range over.
block(a). block(b). block(c).
location(table).
location(B) :- block(B).
