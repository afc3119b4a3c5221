"""The sql-tc family: the transitive closure of a random tree's edges through the SQL3
front-end (kesp -FS), against sqlite3 and PostgreSQL running the same WITH RECURSIVE query.

Each system loads the edges its own way (kesp: facts; sqlite3: .import of a CSV file into an
in-memory database; PostgreSQL: COPY into a temporary table) and gets an index on the join
column, and the time of a run covers loading, indexing, the query and writing every tuple.
PostgreSQL runs in a throwaway cluster: initdb in a temporary folder (as the unprivileged
user nobody when run as root), a free loopback port, stopped and removed whatever happens.
Without initdb and pg_ctl on the PATH its column shows "-".
"""
import os
import random
import shutil
import socket
import subprocess
import tempfile

QUERY = ("WITH RECURSIVE tc(x, y) AS (SELECT e.src, e.dst FROM edge e UNION "
         "SELECT t.x, e.dst FROM tc t, edge e WHERE t.y = e.src) SELECT t.x, t.y FROM tc t;\n")


def tree_edges(n):
    """n edges of a random recursive tree: node i hangs below a node drawn before it."""
    rng = random.Random(n)
    return [(rng.randrange(0, i), i) for i in range(1, n + 1)]


def write_inputs(folder, edges):
    def put(name, text):
        path = os.path.join(folder, name)
        with open(path, "w") as f:
            f.write(text)
        return path
    return {
        "sql": put("q.sql", "DATALOG SCHEMA edge(src, dst);\n" + QUERY),
        "facts": put("edges.lp", "".join("edge(%d,%d).\n" % e for e in edges)),
        "csv": put("edges.csv", "".join("%d,%d\n" % e for e in edges)),
        "sqlite": put("sqlite.sql", "CREATE TABLE edge(src INTEGER, dst INTEGER);\n"
                      ".import --csv %s edge\nCREATE INDEX edge_src ON edge(src);\n" % os.path.join(folder, "edges.csv")
                      + QUERY),
        "postgres": put("postgres.sql", "CREATE TEMP TABLE edge(src INTEGER, dst INTEGER);\n"
                        "\\copy edge FROM '%s' WITH (FORMAT csv)\nCREATE INDEX edge_src ON edge(src);\n"
                        "ANALYZE edge;\n" % os.path.join(folder, "edges.csv") + QUERY),
    }


def tuples(output):
    """The set of tuples printed, whatever separates the values."""
    return {tuple(line.replace("|", " ").split()) for line in output.splitlines() if line.strip()}


class Postgres:
    """A throwaway PostgreSQL cluster on a loopback port; None port when it cannot start."""

    def __enter__(self):
        self.folder, self.port = tempfile.mkdtemp(prefix="kesp-pg-"), None
        if not (shutil.which("initdb") and shutil.which("pg_ctl")):
            return self
        self.user = ["runuser", "-u", "nobody", "--"] if os.geteuid() == 0 else []
        if self.user:
            os.chown(self.folder, *_nobody())
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        data = os.path.join(self.folder, "data")
        quiet = {"stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        if subprocess.run(self.user + ["initdb", "-D", data, "-A", "trust", "-U", "bench", "--no-sync"],
                          **quiet).returncode != 0:
            return self
        options = "-p %d -k %s -c listen_addresses=127.0.0.1 -c fsync=off" % (port, self.folder)
        started = subprocess.run(self.user + ["pg_ctl", "-D", data, "-o", options, "-l",
                                              os.path.join(self.folder, "log"), "-w", "start"], **quiet)
        self.data = data
        if started.returncode == 0:
            self.port = port
        return self

    def client(self, script):
        return ["psql", "-h", "127.0.0.1", "-p", str(self.port), "-U", "bench", "-d", "postgres", "-q", "-A",
                "-t", "-F", " ", "-f", script]

    def __exit__(self, *exc):
        if getattr(self, "data", None):
            subprocess.run(self.user + ["pg_ctl", "-D", self.data, "-m", "immediate", "stop"],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)


def _nobody():
    import pwd
    entry = pwd.getpwnam("nobody")
    return entry.pw_uid, entry.pw_gid


def run(measure, kesp, sizes, runs, timeout):
    """Prints the table of the family; measure is run.py's (seconds, MB, stdout) of one run."""
    def median(args):
        results = [measure(args, timeout) for _ in range(runs)]
        if any(seconds is None for seconds, _, _ in results):
            return None, None, None
        results.sort(key=lambda r: r[0])
        seconds, mb, output = results[len(results) // 2]
        return seconds, mb, tuples(output)

    show = lambda v, f="%.2f": "-" if v is None else f % v
    print("%-8s %8s %9s %9s %9s %7s %7s %8s  %s" % ("family", "edges", "kesp s", "sqlite s", "pg s", "k/sqlite",
                                                  "k/pg", "kesp MB", "answers"))
    with Postgres() as pg, tempfile.TemporaryDirectory() as folder:
        for n in sizes:
            files = write_inputs(folder, tree_edges(n))
            k, kmb, kout = median([kesp, "-silent", "-FS", files["sql"], files["facts"]])
            s, _, sout = median(["sqlite3", "-batch", ":memory:", ".read %s" % files["sqlite"]])
            p, _, pout = median(pg.client(files["postgres"])) if pg.port else (None, None, None)
            outputs = [o for o in (kout, sout, pout) if o is not None]
            agree = "same (%d)" % len(kout) if kout is not None and all(o == kout for o in outputs) else "DIFFERENT"
            ratio = lambda other: k / other if k is not None and other else None
            print("%-8s %8d %9s %9s %9s %7s %7s %8s  %s" % ("sql-tc", n, show(k), show(s), show(p), show(ratio(s)),
                                                          show(ratio(p)), show(kmb, "%.0f"), agree), flush=True)
    if not pg.port:
        print("(PostgreSQL skipped: no initdb/pg_ctl, or the cluster did not start)")
