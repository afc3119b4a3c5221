#!/usr/bin/env bash
# The database-support mode on SQLite: a database with a table of links, a directive file that
# maps it to the predicate link, and a run of reach.lp evaluated inside the database.
set -euo pipefail
kesp=${1:-build/kesp}
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf '[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n' >"$dir/odbcinst.ini"
printf '[kesp_dbsupport]\nDriver=SQLite3\nDatabase=%s\n' "$dir/demo.db" >"$dir/odbc.ini"
sqlite3 "$dir/demo.db" "CREATE TABLE edges (source VARCHAR(20), target VARCHAR(20));
  INSERT INTO edges VALUES ('a', 'b'), ('b', 'c'), ('c', 'd'), ('x', 'y');"
printf 'USEDB kesp_dbsupport:demo:demo LIKE SQLITE.\nUSE edges(source, target) MAPTO link(VARCHAR(20), VARCHAR(20)).\n' \
  >"$dir/map.typ"

echo "Table edges:"
sqlite3 "$dir/demo.db" "SELECT source || ' -> ' || target FROM edges"
echo "Directive file:"
cat "$dir/map.typ"
echo "kesp -DBSupport $here/reach.lp:"
ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini "$kesp" -silent -DBSupport -filter=reach "$dir/map.typ" "$here/reach.lp"
