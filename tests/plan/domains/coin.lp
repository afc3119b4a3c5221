step(0..1).
action(toss). action(turn).
nheads(0).
heads(T+1) :- occ(toss,T), not nheads(T+1).
nheads(T+1) :- occ(toss,T), not heads(T+1).
heads(T+1) :- occ(turn,T).
heads(T+1) :- heads(T), not nheads(T+1), step(T).
nheads(T+1) :- nheads(T), not heads(T+1), step(T).
:- heads(T), nheads(T).
:- occ(A,T), occ(B,T), A < B.
abnormal :- occ(turn,T), not nheads(T).
goal :- heads(2).
