pkg(a). pkg(b).
step(0..2).
action(dunk(P)) :- pkg(P).
action(flush).
armed(a,0).
armed(b,0) :- not narmed(b,0).
narmed(b,0) :- not armed(b,0).
nclogged(0).
narmed(P,T+1) :- occ(dunk(P),T).
clogged(T+1) :- occ(dunk(P),T).
nclogged(T+1) :- occ(flush,T).
armed(P,T+1) :- armed(P,T), not narmed(P,T+1), step(T).
narmed(P,T+1) :- narmed(P,T), not armed(P,T+1), step(T).
clogged(T+1) :- clogged(T), not nclogged(T+1), step(T).
nclogged(T+1) :- nclogged(T), not clogged(T+1), step(T).
:- armed(P,T), narmed(P,T).
:- clogged(T), nclogged(T).
:- occ(A,T), occ(B,T), A < B.
abnormal :- occ(dunk(P),T), clogged(T).
goal :- narmed(a,3), narmed(b,3).
