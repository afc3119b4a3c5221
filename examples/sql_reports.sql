-- Who reports to whom, directly or through others, and in which city they work.
DATALOG SCHEMA emp(name, dept, boss), dept(id, city);

WITH RECURSIVE above(who, chief) AS (
    SELECT e.name, e.boss FROM emp e
    UNION
    SELECT a.who, e.boss FROM above a, emp e WHERE a.chief = e.name
)
SELECT a.who, a.chief, d.city FROM above a, emp c, dept d WHERE a.chief = c.name AND c.dept = d.id;
