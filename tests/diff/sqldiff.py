#!/usr/bin/env python3
"""Differential test of the SQL3 front-end: kesp -FS and sqlite3 answer the same queries over
the same data, and their tuples must be equal as sets.

First a table of queries over fixed relations (joins, correlation names, unqualified
attributes, views, recursive views, unions, relations that nothing references, empty
relations), then --count generated conjunctive, union and recursive queries over a few
random relations. A disagreement prints the data and the query.

    sqldiff.py --kesp build/kesp [--sqlite3 sqlite3] --seed 1 --count 200
"""
import argparse
import os
import random
import subprocess
import sys
import tempfile


class Relations:
    """Relations by name: their attribute names and rows (tuples of identifiers or ints)."""

    def __init__(self, schemas, rows):
        self.schemas = schemas  # name -> [attribute, ...]
        self.rows = rows  # name -> [tuple, ...]

    def facts(self):
        return "".join("%s(%s).\n" % (name, ",".join(str(v) for v in row))
                       for name, rows in self.rows.items() for row in rows)

    def schema_declaration(self):
        return "DATALOG SCHEMA %s;\n" % ", ".join(
            "%s(%s)" % (name, ", ".join(attributes)) for name, attributes in self.schemas.items())

    def sqlite_tables(self):
        def literal(v):
            return str(v) if isinstance(v, int) else "'%s'" % v
        text = "".join("CREATE TABLE %s(%s);\n" % (name, ", ".join(attributes))
                       for name, attributes in self.schemas.items())
        return text + "".join("INSERT INTO %s VALUES(%s);\n" % (name, ",".join(literal(v) for v in row))
                              for name, rows in self.rows.items() for row in rows)


def kesp_answer(kesp, relations, query, timeout=30):
    """(exit status, set of tuples, standard error) of kesp -FS on the query."""
    with tempfile.TemporaryDirectory() as folder:
        sql, facts = os.path.join(folder, "q.sql"), os.path.join(folder, "d.lp")
        with open(sql, "w") as f:
            f.write(relations.schema_declaration() + query + "\n")
        with open(facts, "w") as f:
            f.write(relations.facts())
        run = subprocess.run([kesp, "-silent", "-FS", sql, facts], capture_output=True, text=True,
                             timeout=timeout)
    tuples = {tuple(v for v in line.split("\t") if v) for line in run.stdout.splitlines()}
    return run.returncode, tuples, run.stderr


def sqlite_answer(sqlite3, relations, query, timeout=30):
    run = subprocess.run([sqlite3, "-batch", "-bail", "-separator", "\t", ":memory:"],
                         input=relations.sqlite_tables() + query + "\n", capture_output=True, text=True,
                         timeout=timeout)
    if run.returncode != 0:
        raise RuntimeError("sqlite3 rejects %r: %s" % (query, run.stderr))
    return {tuple(line.split("\t")) for line in run.stdout.splitlines()}


def compare(opts, relations, query, oracle_query=None):
    """None when kesp on query and sqlite3 on oracle_query (default: the same) agree, else a
    report. Also counts the non-empty answers in opts.answered."""
    status, mine, errors = kesp_answer(opts.kesp, relations, query)
    theirs = sqlite_answer(opts.sqlite3, relations, oracle_query or query)
    opts.answered += bool(theirs)
    if status == 0 and not errors and mine == theirs:
        return None
    return ("--- data\n%s--- query\n%s\n--- kesp (status %d): %s\n%s--- sqlite3: %s"
            % (relations.facts(), query, status, sorted(mine), errors, sorted(theirs)))


# --- the table of queries over fixed relations ---

COMPANY = Relations(
    {"emp": ["name", "dept", "boss"], "dept": ["id", "city"], "project": ["title", "owner"],
     "empty": ["void"], "edge": ["src", "dst"]},
    {"emp": [("ann", "sales", "ann"), ("bob", "it", "ann"), ("carolinexx", "it", "bob"), ("dan", "hr", "bob"),
             ("eve", "lab", "dan")],
     "dept": [("sales", "rome"), ("it", "vienna"), ("hr", 3), ("lab", "vienna")],
     "project": [("apollo", "ann"), ("gemini", "bob"), ("mercury", "bob")],
     "empty": [],
     "edge": [(1, 2), (2, 3), (3, 1), (3, 4), (5, 6), (6, 7)]})

TABLE = [
    ("join with correlation names",
     "SELECT e.name, d.city FROM emp e, dept d WHERE e.dept = d.id;"),
    ("lower-case keywords and AS", "select e.name from emp as e where e.name = e.boss;"),
    ("unqualified attributes", "SELECT name, city FROM emp, dept WHERE dept = id;"),
    ("self-join through two correlations",
     "SELECT e.name, b.name FROM emp e, emp b WHERE e.boss = b.name;"),
    ("three relations", "SELECT p.title, d.city FROM project p, emp e, dept d WHERE p.owner = e.name AND e.dept = d.id;"),
    ("equality chain", "SELECT e.name FROM emp e, emp f WHERE e.boss = f.name AND f.boss = e.boss;"),
    ("unreferenced relation keeps the result", "SELECT e.name FROM emp e, project p;"),
    ("unreferenced empty relation empties the result", "SELECT e.name FROM emp e, empty x;"),
    ("one column twice", "SELECT e.name, e.name FROM emp e;"),
    ("union", "SELECT e.name FROM emp e WHERE e.dept = e.boss UNION SELECT p.owner FROM project p;"),
    ("union all", "SELECT d.city FROM dept d UNION ALL SELECT e.dept FROM emp e;"),
    ("distinct", "SELECT DISTINCT e.dept FROM emp e;"),
    ("select alias", "SELECT e.name AS who FROM emp e;"),
    ("view with columns",
     "WITH managed(worker, manager) AS (SELECT e.name, e.boss FROM emp e) "
     "SELECT m.worker FROM managed m, project p WHERE m.manager = p.owner;"),
    ("view without columns", "WITH v AS (SELECT e.name, d.city FROM emp e, dept d WHERE e.dept = d.id) "
     "SELECT name FROM v WHERE city = name;"),
    ("two views", "WITH a(x) AS (SELECT p.owner FROM project p), b(y) AS (SELECT e.boss FROM emp e) "
     "SELECT a.x FROM a, b WHERE a.x = b.y;"),
    ("transitive closure",
     "WITH RECURSIVE tc(x, y) AS (SELECT src, dst FROM edge UNION SELECT tc.x, edge.dst FROM tc, edge "
     "WHERE tc.y = edge.src) SELECT x, y FROM tc;"),
    ("reachability from a node through a recursive view",
     "WITH RECURSIVE tc(x, y) AS (SELECT src, dst FROM edge UNION SELECT tc.x, edge.dst FROM tc, edge "
     "WHERE tc.y = edge.src) SELECT t.y FROM tc t, edge e WHERE t.x = e.src AND e.dst = e.dst;"),
    ("chain of command",
     "WITH RECURSIVE above(who, chief) AS (SELECT e.name, e.boss FROM emp e UNION "
     "SELECT a.who, e.boss FROM above a, emp e WHERE a.chief = e.name) SELECT a.who, a.chief FROM above a;"),
    ("recursive view over a view",
     "WITH base(s, d) AS (SELECT e.src, e.dst FROM edge e), "
     "reach(s, d) AS (SELECT b.s, b.d FROM base b UNION SELECT r.s, b.d FROM reach r, base b WHERE r.d = b.s) "
     "SELECT r.s FROM reach r WHERE r.s = r.d;"),
    ("only the first statement answers", "SELECT p.title FROM project p; SELECT e.name FROM emp e;"),
]


def check_table(opts):
    failures = 0
    for name, query in TABLE:
        first = query.split(";")[0] + ";"  # sqlite3 prints every statement; kesp the first
        report = compare(opts, COMPANY, query, first)
        if report:
            failures += 1
            print("=== %s\n%s" % (name, report))
    return failures


# --- generated relations and queries ---

VALUES = ["a", "b", "c", 1, 2]


def random_relations(rng):
    """Two to four relations of arity 1 to 3; attribute names repeat across relations so that
    some unqualified references are ambiguous (those are left qualified)."""
    schemas, rows = {}, {}
    for i in range(rng.randint(2, 4)):
        name = "r%d" % i
        schemas[name] = ["c%d_%d" % (i, k) for k in range(rng.randint(1, 3))]
        size = 0 if rng.random() < 0.1 else rng.randint(1, 8)
        rows[name] = sorted({tuple(rng.choice(VALUES) for _ in schemas[name]) for _ in range(size)}, key=str)
    return Relations(schemas, rows)


class QueryMaker:
    def __init__(self, rng, relations):
        self.rng, self.relations = rng, relations

    def specification(self, columns, extra=None):
        """SELECT of `columns` items FROM one to three correlations (extra: a view and its
        attributes, used first), WHERE a conjunction of equalities."""
        rng = self.rng
        sources = [extra] if extra else []
        for _ in range(rng.randint(0 if extra else 1, 2)):
            name = rng.choice(sorted(self.relations.schemas))
            sources.append((name, self.relations.schemas[name]))
        correlations = []
        for k, (name, attributes) in enumerate(sources):
            correlations.append(("t%d" % k, name, attributes))
        # An attribute of a relation named once in FROM may go unqualified (the attribute
        # names of different relations differ).
        once = {n for _, n, _ in correlations if sum(1 for _, m, _ in correlations if m == n) == 1}
        refs = [a if n in once and rng.random() < 0.4 else "%s.%s" % (c, a)
                for c, n, attributes in correlations for a in attributes]
        select = [rng.choice(refs) for _ in range(columns)]
        equalities = ["%s = %s" % (rng.choice(refs), rng.choice(refs)) for _ in range(rng.randint(0, 3))]
        if extra and len(correlations) > 1:  # join the view to the rest
            equalities.append("%s = %s" % (rng.choice(refs[:len(extra[1])]), rng.choice(refs[len(extra[1]):])))
        text = "SELECT %s FROM %s" % (", ".join(select), ", ".join("%s %s" % (n, c) for c, n, _ in correlations))
        if equalities:
            text += " WHERE " + " AND ".join(equalities)
        return text

    def copy(self, name, attributes):
        """Every column of one relation in order, without condition: the result is the relation."""
        return "SELECT %s FROM %s t0" % (", ".join("t0." + a for a in attributes), name)

    def conjunctive(self):
        if self.rng.random() < 0.15:
            name = self.rng.choice(sorted(self.relations.schemas))
            return self.copy(name, self.relations.schemas[name]) + ";"
        columns = self.rng.randint(1, 3)
        parts = [self.specification(columns) for _ in range(self.rng.choice([1, 1, 1, 2, 3]))]
        return " UNION ".join(parts) + ";"

    def recursive(self):
        rng = self.rng
        columns = rng.randint(1, 2)
        view = ("v", ["x%d" % k for k in range(columns)])
        base = self.specification(columns)
        steps = [self.specification(columns, extra=view) for _ in range(rng.randint(1, 2))]
        outer = self.copy(*view) if rng.random() < 0.3 else self.specification(rng.randint(1, 2), extra=view)
        return "WITH RECURSIVE v(%s) AS (%s) %s;" % (", ".join(view[1]), " UNION ".join([base] + steps), outer)


def check_generated(opts):
    failures = 0
    for i in range(opts.count):
        rng = random.Random(opts.seed * 1000003 + i)
        relations = random_relations(rng)
        maker = QueryMaker(rng, relations)
        query = maker.recursive() if rng.random() < 0.4 else maker.conjunctive()
        report = compare(opts, relations, query)
        if report:
            failures += 1
            print("=== query %d (seed %d) disagrees\n%s" % (i, opts.seed, report))
            if failures >= 5:
                break
    return failures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kesp", required=True)
    ap.add_argument("--sqlite3", default="sqlite3")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=200)
    opts = ap.parse_args()
    opts.answered = 0
    table = check_table(opts)
    generated = check_generated(opts)
    print("table: %d of %d agree; generated: %d failed of %d; %d answers not empty"
          % (len(TABLE) - table, len(TABLE), generated, opts.count, opts.answered))
    return 1 if table or generated else 0


if __name__ == "__main__":
    sys.exit(main())
