"""The dbsupport-tc family: the transitive closure of an edge table evaluated inside the
database (kesp -DBSupport), against the database's own WITH RECURSIVE query on the same table
and against kesp in memory with the edges as facts.

The edges form a random tree of limited depth (node i hangs below a node drawn among the first
i/16), so that the closure stays a few times the size of the table. The table is loaded once
per size, outside the timed runs; every timed run prints the whole closure. SQLite needs no
server; PostgreSQL runs in sql_family's throwaway cluster, stopped whatever happens, and its
column shows "-" when the cluster cannot start. The statements lines count the SQL statements
kesp sends per iteration of the fixpoint on each database, from the ODBC driver manager's
trace: the difference between two chains that need one iteration more or less.
"""
import os
import random
import re
import subprocess
import tempfile

import sql_family

PROGRAM = "tc(X,Y) :- e(X,Y).\ntc(X,Z) :- tc(X,Y), e(Y,Z).\n"
QUERY = ("WITH RECURSIVE tc(x, y) AS (SELECT src, dst FROM edge UNION "
         "SELECT t.x, e.dst FROM tc t, edge e WHERE t.y = e.src) SELECT x, y FROM tc;\n")
SQLITE_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so"
PG_DRIVER = "/usr/lib/x86_64-linux-gnu/odbc/psqlodbca.so"


def shallow_tree(n):
    rng = random.Random(n)
    return [(rng.randrange(0, max(1, i // 16)), i) for i in range(1, n + 1)]


def put(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write(text)
    return path


def configure(folder, pg_port):
    """odbcinst.ini and odbc.ini of the folder, and the environment pointing at them."""
    put(folder, "odbcinst.ini", "[SQLite3]\nDriver=%s\n[PostgreSQL]\nDriver=%s\n" % (SQLITE_DRIVER, PG_DRIVER))
    ini = "[kesp_dbs_lite]\nDriver=SQLite3\nDatabase=%s\n" % os.path.join(folder, "tc.db")
    if pg_port:
        ini += "[kesp_dbs_pg]\nDriver=PostgreSQL\nServername=127.0.0.1\nPort=%d\nDatabase=postgres\n" % pg_port
    put(folder, "odbc.ini", ini)
    os.environ["ODBCSYSINI"], os.environ["ODBCINI"] = folder, os.path.join(folder, "odbc.ini")


def directives(folder, source, like):
    return put(folder, source + ".typ", "USEDB %s:bench:bench%s.\n"
               "USE edge(src, dst) MAPTO e(INTEGER, INTEGER).\n" % (source, like))


def load_sqlite(folder, csv):
    db = os.path.join(folder, "tc.db")
    subprocess.run(["sqlite3", "-batch", db], check=True, text=True,
                   input="DROP TABLE IF EXISTS edge;\nCREATE TABLE edge(src INTEGER, dst INTEGER);\n"
                   ".import --csv %s edge\nCREATE INDEX edge_src ON edge(src);\n" % csv)
    return ["sqlite3", "-batch", db, QUERY]


def load_postgres(pg, folder, csv):
    script = put(folder, "load.sql", "DROP TABLE IF EXISTS edge;\nCREATE TABLE edge(src INTEGER, dst INTEGER);\n"
                 "\\copy edge FROM '%s' WITH (FORMAT csv)\nCREATE INDEX edge_src ON edge(src);\n"
                 "ANALYZE edge;\n" % csv)
    subprocess.run(pg.client(script), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return pg.client(put(folder, "query.sql", QUERY))


def tuples(output):
    """The closure printed by kesp as atoms tc(x,y) or by a shell as rows "x|y"."""
    found = re.findall(r"tc\((\d+),(\d+)\)", output)
    return set(found) if found else {tuple(line.replace("|", " ").split()) for line in output.splitlines()
                                     if line.strip()}


def statements_per_iteration(kesp, folder, source, like, load):
    """SQL statements sent per iteration of the fixpoint, from the ODBC trace."""
    trace = os.path.join(folder, "trace.log")
    drivers = open(os.path.join(folder, "odbcinst.ini")).read()
    put(folder, "odbcinst.ini", drivers + "[ODBC]\nTrace=Yes\nTraceFile=%s\n" % trace)
    counts = []
    for length in (5, 6):
        load(put(folder, "chain.csv", "".join("%d,%d\n" % (i, i + 1) for i in range(length))))
        if os.path.exists(trace):
            os.remove(trace)
        subprocess.run([kesp, "-silent", "-DBSupport", directives(folder, source, like),
                        put(folder, "tc.lp", PROGRAM)], stdout=subprocess.DEVNULL, check=True)
        with open(trace, errors="replace") as f:
            counts.append(len(re.findall(r"Entry:\s*\n\s*Statement = .*\n\s*SQL = ", f.read())))
    os.remove(trace)
    put(folder, "odbcinst.ini", drivers)
    return counts[1] - counts[0]


def run(measure, kesp, sizes, runs, timeout):
    """Prints the table of the family; measure is run.py's (seconds, MB, stdout) of one run."""
    def median(args):
        results = [measure(args, timeout) for _ in range(runs)]
        if any(seconds is None for seconds, _, _ in results):
            return None, None
        results.sort(key=lambda r: r[0])
        return results[len(results) // 2][0], tuples(results[len(results) // 2][2])

    show = lambda v: "-" if v is None else "%.2f" % v
    ratio = lambda a, b: a / b if a is not None and b else None
    print("%-12s %-6s %8s %9s %9s %9s %7s %7s  %s" % ("family", "db", "edges", "dbs s", "recur s", "memory s",
                                                     "dbs/rec", "dbs/mem", "answers"))
    with sql_family.Postgres() as pg, tempfile.TemporaryDirectory() as folder:
        configure(folder, pg.port)
        program = put(folder, "tc.lp", PROGRAM)
        systems = [("sqlite", "kesp_dbs_lite", " LIKE SQLITE", lambda csv: load_sqlite(folder, csv))]
        if pg.port:
            systems.append(("pg", "kesp_dbs_pg", "", lambda csv: load_postgres(pg, folder, csv)))
        for n in sizes:
            edges = shallow_tree(n)
            csv = put(folder, "edges.csv", "".join("%d,%d\n" % e for e in edges))
            facts = put(folder, "edges.lp", "".join("e(%d,%d).\n" % e for e in edges))
            m, mout = median([kesp, "-silent", "-filter=tc", program, facts])
            for name, source, like, load in systems:
                query = load(csv)
                d, dout = median([kesp, "-silent", "-DBSupport", "-filter=tc", directives(folder, source, like),
                                  program])
                r, rout = median(query)
                outputs = [o for o in (dout, rout, mout) if o is not None]
                agree = ("same (%d)" % len(dout) if dout is not None and all(o == dout for o in outputs)
                         else "DIFFERENT")
                print("%-12s %-6s %8d %9s %9s %9s %7s %7s  %s" % ("dbsupport-tc", name, n, show(d), show(r), show(m),
                                                                show(ratio(d, r)), show(ratio(d, m)), agree),
                      flush=True)
        for name, source, like, load in systems:
            print("statements per iteration (%s): %d" % (name, statements_per_iteration(kesp, folder, source, like,
                                                                                      load)))
    if not pg.port:
        print("(PostgreSQL skipped: no initdb/pg_ctl, or the cluster did not start)")
