pkg(a). pkg(b). price(a,3). price(b,1).
step(0..1).
action(dunk(P)) :- pkg(P).
action(wait).
armed(a,0). armed(b,0).
narmed(P,T+1) :- occ(dunk(P),T).
armed(P,T+1) :- armed(P,T), not narmed(P,T+1), step(T).
narmed(P,T+1) :- narmed(P,T), not armed(P,T+1), step(T).
goal :- narmed(a,2), narmed(b,2).
#minimize { C,P,T : occ(dunk(P),T), price(P,C); T+1,w,T : occ(wait,T) }.
