#!/usr/bin/env python3
"""Generated stratified programs over generated small SQLite tables: kesp -DBSupport, reading
the tables through USE directives, must print the same answer as kesp in memory with the rows
written as facts (compared as sets of atoms).

    dbsupport_diff.py KESP [PROGRAMS [SEED]]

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
        if rng.random() < 0.3:
            text += aggregate(rng, "c%d" % i, binary, unary)
            derived.append("c%d" % i)
    return text, derived


def atoms(output):
    return set(re.findall(r"\w+\([^)]*\)|\w+", output))


def run(args):
    done = subprocess.run(args, capture_output=True, text=True, timeout=30)
    return done.returncode, done.stdout, done.stderr


def main():
    kesp = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    failures = derived_atoms = 0
    with tempfile.TemporaryDirectory() as folder:
        database = os.path.join(folder, "diff.db")
        with open(os.path.join(folder, "odbcinst.ini"), "w") as f:
            f.write("[SQLite3]\nDriver=%s\n" % DRIVER)
        with open(os.path.join(folder, "odbc.ini"), "w") as f:
            f.write("[kesp_diff]\nDriver=SQLite3\nDatabase=%s\nSyncPragma=OFF\n" % database)
        os.environ["ODBCSYSINI"], os.environ["ODBCINI"] = folder, os.path.join(folder, "odbc.ini")
        # Under the sanitizers: the driver's own leaks are its own, and are not reported.
        with open(os.path.join(folder, "leaks.supp"), "w") as f:
            f.write("leak:libsqlite3odbc.so\n")
        os.environ["LSAN_OPTIONS"] = "print_suppressions=0:suppressions=" + os.path.join(folder, "leaks.supp")
        # The driver is unloaded before the leak check: only a full unwind still names it.
        os.environ["ASAN_OPTIONS"] = "fast_unwind_on_malloc=0"
        directives = os.path.join(folder, "map.typ")
        with open(directives, "w") as f:
            f.write("USEDB kesp_diff:u:p LIKE SQLITE.\nUSE te(a, b) MAPTO e(INTEGER, INTEGER).\n"
                    "USE tf(a) MAPTO f(INTEGER).\n")
        rules, facts = os.path.join(folder, "p.lp"), os.path.join(folder, "facts.lp")
        for case in range(count):
            rng = random.Random(seed * 100003 + case)
            edges = {(rng.randrange(6), rng.randrange(6)) for _ in range(rng.randint(0, 12))}
            marks = {rng.randrange(6) for _ in range(rng.randint(0, 4))}
            with sqlite3.connect(database) as db:
                db.executescript("DROP TABLE IF EXISTS te; DROP TABLE IF EXISTS tf;"
                                 "CREATE TABLE te (a INTEGER, b INTEGER); CREATE TABLE tf (a INTEGER);")
                db.executemany("INSERT INTO te VALUES (?, ?)", sorted(edges))
                db.executemany("INSERT INTO tf VALUES (?)", [(m,) for m in sorted(marks)])
            db.close()
            text, derived = program(rng)
            with open(rules, "w") as f:
                f.write(text)
            with open(facts, "w") as f:
                f.write("".join("e(%d,%d).\n" % e for e in sorted(edges)) + "".join("f(%d).\n" % m for m in marks))
            shown = "-filter=" + ",".join(derived)
            inside = run([kesp, "-silent", "-DBSupport", shown, directives, rules])
            memory = run([kesp, "-silent", shown, rules, facts])
            derived_atoms += len(atoms(memory[1]))
            if inside[0] != 0 or memory[0] != 0 or atoms(inside[1]) != atoms(memory[1]):
                failures += 1
                print("case %d differs\n%sedges %s, marks %s\n-DBSupport (%d): %s%s\nmemory (%d): %s%s" % (
                    case, text, sorted(edges), sorted(marks), inside[0], inside[1], inside[2], memory[0],
                    memory[1], memory[2]))
    print("%d of %d programs differ; %d atoms derived in all" % (failures, count, derived_atoms))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
