#!/usr/bin/env python3
"""Generated stratified programs over generated small SQLite tables: kesp -DBSupport, reading
the tables through USE directives, must print the same answer as clingo with the rows written
as facts (compared as sets of atoms of the derived predicates). Every fourth program is evaluated naively
(-Naive), the others semi-naively.

    dbsupport_diff.py KESP [PROGRAMS [SEED]] [--postgres]

With --postgres the tables live in the PostgreSQL server named by KESP_PG_PORT, KESP_PG_USER
and KESP_PG_PASSWORD (tests/database/with_postgres.sh starts a throwaway one) instead.

The programs mix joins, projections, comparisons, stratified negation, aggregates and
recursion, and negate a predicate that no rule defines; a table may be empty. Each derived predicate uses only the tables and the predicates derived
before it, apart from its own positive recursion, so every program is stratified.
"""
import os
import random
import re
import sqlite3
import subprocess
import sys
import tempfile

DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"
PG_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so"
TABLES = "CREATE TABLE te (a INTEGER, b INTEGER); CREATE TABLE tf (a INTEGER);"


def rule(rng, head, binary, unary):
    """One safe rule for the binary predicate head over the predicates defined so far."""
    a, b = rng.choice(binary), rng.choice(binary)
    body = rng.choice([
        "%s(X,Z), %s(Z,Y)" % (a, b),
        "%s(Y,X)" % a,
        "%s(X,Y), X < Y" % a,
        "%s(X,Y), %s(Y)" % (a, rng.choice(unary)),
        "%s(X,Y), not %s(Y)" % (a, rng.choice(unary)),
        "%s(X,Y), not %s(X,Y)" % (a, b),
        "%s(X,Y), Y != 2" % a,
        "%s(X,Y), not g(Y)" % a,
    ])
    return "%s(X,Y) :- %s.\n" % (head, body)


def aggregate(rng, head, binary, unary):
    """A rule with an aggregate over a predicate defined so far; over one that reads the
    negation of g, a predicate no rule defines, in particular."""
    return rng.choice([
        "%s(N) :- N = #count{X,Y : %s(X,Y)}.\n" % (head, rng.choice(binary)),
        "%s(N) :- N = #sum{X : %s(X)}.\n" % (head, rng.choice(unary)),
        "%s(X,N) :- %s(X), N = #count{Y : %s(X,Y)}.\n" % (head, rng.choice(unary), rng.choice(binary)),
        "%s(X) :- %s(X), #count{Y : %s(X,Y)} > 1.\n" % (head, rng.choice(unary), rng.choice(binary)),
        "%s(X) :- %s(X), not #sum{Y : %s(X,Y)} > 3.\n" % (head, rng.choice(unary), rng.choice(binary)),
    ])


def program(rng):
    binary, unary, text, derived = ["e"], ["f"], "", []
    for i in range(rng.randint(2, 4)):
        head = "p%d" % i
        text += "".join(rule(rng, head, binary, unary) for _ in range(rng.randint(1, 2)))
        if rng.random() < 0.5:
            text += "%s(X,Y) :- %s(X,Z), %s(Z,Y).\n" % (head, head, rng.choice(binary))
        binary.append(head)
        derived.append(head)
        if rng.random() < 0.5:
            text += "q%d(X) :- %s(X,Y), not %s(Y).\n" % (i, head, rng.choice(unary))
            unary.append("q%d" % i)
            derived.append("q%d" % i)
        if rng.random() < 0.4:
            rule_text = aggregate(rng, "c%d" % i, binary, unary)
            text += rule_text
            derived.append("c%d" % i)
            # A comparison over a set the database leaves open is decided after the
            # evaluation; later rules then read atoms that are known only then.
            if "} >" in rule_text and "N =" not in rule_text:
                unary.append("c%d" % i)
    # A constraint, over atoms that may be known only after the evaluation; it may leave no
    # answer set.
    if rng.random() < 0.3:
        text += ":- %s(X), %s %s(X), X > %d.\n" % (rng.choice(unary), rng.choice(["", "not"]), rng.choice(unary),
                                                 rng.randrange(6))
    return text, derived


def atoms(output, derived):
    return {a for a in re.findall(r"\w+\([^)]*\)|\w+", output) if re.match(r"\w+", a).group() in derived}


def run(args, folder):
    # The evaluation leaves its result file in the working directory: one of its own.
    done = subprocess.run(args, capture_output=True, text=True, timeout=30, cwd=folder)
    return done.returncode, done.stdout, done.stderr


class SQLite:
    """The tables in a SQLite file, read through the SQLite ODBC driver."""

    def __init__(self, folder):
        self.database = os.path.join(folder, "diff.db")
        self.drivers = "[SQLite3]\nDriver=%s\n" % DRIVER
        self.source = "[kesp_diff]\nDriver=SQLite3\nDatabase=%s\nSyncPragma=OFF\n" % self.database
        self.use = "USEDB kesp_diff:u:p LIKE SQLITE.\n"

    def load(self, edges, marks):
        with sqlite3.connect(self.database) as db:
            db.executescript("DROP TABLE IF EXISTS te; DROP TABLE IF EXISTS tf;" + TABLES)
            db.executemany("INSERT INTO te VALUES (?, ?)", edges)
            db.executemany("INSERT INTO tf VALUES (?)", [(m,) for m in marks])
        db.close()


class Postgres:
    """The tables in the PostgreSQL server of the environment, loaded with psql."""

    def __init__(self, folder):
        port, user = os.environ["KESP_PG_PORT"], os.environ["KESP_PG_USER"]
        self.drivers = "[PostgreSQL]\nDriver=%s\n" % PG_DRIVER
        self.source = "[kesp_diff]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=%s\nDatabase=postgres\n" % port
        self.use = "USEDB kesp_diff:%s:%s.\n" % (user, os.environ["KESP_PG_PASSWORD"])
        self.psql = ["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", "127.0.0.1", "-p", port, "-U", user,
                     "-d", "postgres"]

    def load(self, edges, marks):
        script = "SET client_min_messages = warning; DROP TABLE IF EXISTS te; DROP TABLE IF EXISTS tf;" + TABLES
        script += "".join("INSERT INTO te VALUES (%d, %d);" % e for e in edges)
        script += "".join("INSERT INTO tf VALUES (%d);" % m for m in marks)
        subprocess.run(self.psql, input=script, text=True, check=True, stdout=subprocess.DEVNULL,
                       env=dict(os.environ, PGPASSWORD=os.environ["KESP_PG_PASSWORD"]))


def main():
    arguments = [a for a in sys.argv[1:] if a != "--postgres"]
    kesp = os.path.abspath(arguments[0])
    count = int(arguments[1]) if len(arguments) > 1 else 40
    seed = int(arguments[2]) if len(arguments) > 2 else 1
    failures = refused = derived_atoms = 0
    with tempfile.TemporaryDirectory() as folder:
        backend = (Postgres if "--postgres" in sys.argv else SQLite)(folder)
        with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
            f.write(backend.drivers)
        with open(os.path.join(folder, "odbc.ini"), "w") as f:
            f.write(backend.source)
        os.environ["ODBCSYSINI"], os.environ["ODBCINI"] = folder, os.path.join(folder, "odbc.ini")
        # Under the sanitizers: the drivers' own leaks are their own, and are not reported.
        with open(os.path.join(folder, "leaks.supp"), "w") as f:
            f.write("leak:libsqlite3odbc.so\nleak:psqlodbca.so\n")
        os.environ["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + os.path.join(folder, "leaks.supp")
        # The driver is unloaded before the leak check: only a full unwind still names it.
        os.environ["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0"
        directives = os.path.join(folder, "map.typ")
        with open(directives, "w") as f:
            f.write(backend.use + "USE te(a, b) MAPTO e(INTEGER, INTEGER).\nUSE tf(a) MAPTO f(INTEGER).\n")
        rules, facts = os.path.join(folder, "p.lp"), os.path.join(folder, "facts.lp")
        for case in range(count):
            rng = random.Random(seed * 100003 + case)
            edges = {(rng.randrange(6), rng.randrange(6)) for _ in range(rng.randint(0, 12))}
            marks = {rng.randrange(6) for _ in range(rng.randint(0, 4))}
            backend.load(sorted(edges), sorted(marks))
            text, derived = program(rng)
            with open(rules, "w") as f:
                f.write(text)
            with open(facts, "w") as f:
                f.write("".join("e(%d,%d).\n" % e for e in sorted(edges)) + "".join("f(%d).\n" % m for m in marks))
            shown = "-filter=" + ",".join(derived)
            naive = ["-Naive"] if case % 4 == 3 else []
            inside = run([kesp, "-silent", "-DBSupport"] + naive + [shown, directives, rules], folder)
            oracle = run(["clingo", "-V0", rules, facts], folder)
            expected = atoms(oracle[1], derived)
            derived_atoms += len(expected)
            # An assignment over a set that the database hands back has no value it can give.
            if inside[0] == 1 and inside[2].startswith("Aggregate function cannot be applied"):
                refused += 1
                continue
            # clingo ends with 10 or 30 when it found an answer set, 20 when there is none.
            answer = atoms(inside[1], derived) if "{" in inside[1] else None
            if inside[0] != 0 or oracle[0] not in (10, 20, 30) or answer != (expected if oracle[0] != 20 else None):
                failures += 1
                print("case %d differs%s\n%sedges %s, marks %s\n-DBSupport (%d): %s%s\nclingo (%d): %s%s" % (
                    case, " (-Naive)" if naive else "", text, sorted(edges), sorted(marks), inside[0], inside[1],
                    inside[2], oracle[0], oracle[1], oracle[2]))
    print("%d of %d programs differ, %d refused an assignment over an open set; %d atoms derived in all" % (
        failures, count, refused, derived_atoms))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
