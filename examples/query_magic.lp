% args: -silent -brave -DMS
% A query with a bound argument: -DMS grounds only the flights reachable from rome.
flight(rome,paris). flight(paris,oslo). flight(oslo,riga).
flight(lima,quito). flight(quito,bogota).
reaches(X,Y) :- flight(X,Y).
reaches(X,Y) :- reaches(X,Z), flight(Z,Y).
reaches(rome,Y)?
