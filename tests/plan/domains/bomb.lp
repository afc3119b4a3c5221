% Two packages, each armed or not: unknown at the start. Dunking disarms.
pkg(a). pkg(b).
step(0..1).
action(dunk(P)) :- pkg(P).
armed(P,0) :- pkg(P), not narmed(P,0).
narmed(P,0) :- pkg(P), not armed(P,0).
narmed(P,T+1) :- occ(dunk(P),T).
armed(P,T+1) :- armed(P,T), not narmed(P,T+1), step(T).
narmed(P,T+1) :- narmed(P,T), not armed(P,T+1), step(T).
:- armed(P,T), narmed(P,T).
:- occ(A,T), occ(B,T), A < B.
goal :- narmed(a,2), narmed(b,2).
