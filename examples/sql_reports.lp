% args: -silent -FS sql_reports.sql
% The tables of sql_reports.sql: emp(name, dept, boss) and dept(id, city).
emp(ann, board, ann). emp(bob, sales, ann). emp(carol, sales, bob). emp(dave, lab, carol).
dept(board, vienna). dept(sales, rome). dept(lab, graz).
