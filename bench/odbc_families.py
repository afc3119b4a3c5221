"""#import and #export on SQLite against the sqlite3 shell on the same data.

odbc-import: kesp imports the rows of a table and prints them as atoms; the shell SELECTs and
prints the same rows. odbc-export: kesp writes an answer set of n atoms into a new table; the
shell .imports the same n rows from a CSV file into a new table. The database, the CSV file
and the ODBC configuration live in one temporary folder for the whole run.
"""
import atexit
import os
import re
import shutil
import subprocess
import tempfile

FOLDER = None


def folder():
    """Creates the data source kesp_bench once and points the ODBC driver manager at it."""
    global FOLDER
    if FOLDER is None:
        FOLDER = tempfile.mkdtemp(prefix="kesp-bench-odbc.")
        atexit.register(shutil.rmtree, FOLDER, True)
        with open(os.path.join(FOLDER, "odbcinst.ini"), "w") as f:
            f.write("[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n")
        with open(os.path.join(FOLDER, "odbc.ini"), "w") as f:
            f.write("[kesp_bench]\nDriver=SQLite3\nDatabase=%s\n" % os.path.join(FOLDER, "bench.db"))
        os.environ["ODBCSYSINI"] = FOLDER
        os.environ["ODBCINI"] = os.path.join(FOLDER, "odbc.ini")
    return FOLDER


def path(name):
    return os.path.join(folder(), name)


def sqlite(script):
    subprocess.run(["sqlite3", "-batch", path("bench.db")], input=script, text=True, check=True)


def rows_csv(n):
    with open(path("rows.csv"), "w") as f:
        f.write("a,b\n")
        f.writelines("%d,name %d\n" % (i, i % 5000) for i in range(n))


def import_instance(n):
    """Program text for kesp, script for the shell, and the database both read."""
    rows_csv(n)
    sqlite("DROP TABLE IF EXISTS big;\nCREATE TABLE big (a INTEGER, b VARCHAR(40));\n"
           ".import --csv --skip 1 %s big\n" % path("rows.csv"))
    kesp = '#import(kesp_bench, "u", "p", "SELECT a, b FROM big", big).\n'
    shell = "SELECT a, b FROM big;\n.exit\n"
    return kesp, shell


def export_instance(n):
    rows_csv(n)
    kesp = "#maxint=%d.\nout(X, \"name\") :- #int(X), X < %d.\n" \
           '#export(kesp_bench, "u", "p", out, out).\n' % (n, n)
    shell = ".import --csv %s out\n.exit\n" % path("rows.csv")
    return kesp, shell


def drop_output():
    """Each timed export starts without its table."""
    sqlite("DROP TABLE IF EXISTS out;\n")


def shell_command():
    """The shell runs its script as an init file against the bench database."""
    return ["sqlite3", path("bench.db"), "-batch", "-init"]


def import_answer(kout, cout):
    k, c = len(re.findall(r"big\(", kout)), len(cout.splitlines())
    return "same (%d)" % k if k == c else "DIFFERENT %d/%d" % (k, c)


def export_answer(n):
    def answer(kout, cout):
        written = subprocess.run(["sqlite3", path("bench.db"), "SELECT count(*) FROM out"], capture_output=True,
                                 text=True).stdout.strip()
        return "same (%s)" % written if written == str(n) else "DIFFERENT %s/%d" % (written, n)
    return answer
