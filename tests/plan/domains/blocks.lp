% Blocks world: a block moves onto the table or a clear block; several moves per step.
block(a). block(b). block(c).
location(table).
location(X) :- block(X).
step(0..2).
action(move(B,L)) :- block(B), location(L), B != L.
on(a,table,0). on(b,table,0). on(c,a,0).
blocked(B,T) :- on(B1,B,T), block(B).
abnormal :- occ(move(B,L),T), blocked(B,T).
abnormal :- occ(move(B,L),T), blocked(L,T).
abnormal :- occ(move(B,L),T), occ(move(B1,L),T), B < B1, block(L).
abnormal :- occ(move(B,L),T), occ(move(B,L1),T), L < L1.
abnormal :- occ(move(B,B1),T), occ(move(B1,L),T).
on(B,L,T+1) :- occ(move(B,L),T).
non(B,L,T+1) :- occ(move(B,L1),T), on(B,L,T), L != L1.
on(B,L,T+1) :- on(B,L,T), not non(B,L,T+1), step(T).
:- on(B,L,T), non(B,L,T).
goal :- on(a,b,3), on(b,c,3).
