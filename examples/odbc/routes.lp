% Flights come from the table flight of the data source kesp_demo; every city reachable
% from rome goes back into the table reachable, replacing what an earlier run left there.
#import(kesp_demo, "demo", "demo", "SELECT source, target FROM flight", flight, type: CONST, CONST).
#export(kesp_demo, "demo", "demo", reachable, reachable, "REPLACE").

reachable(X) :- flight(rome, X).
reachable(Y) :- reachable(X), flight(X, Y).
