#!/usr/bin/env bash
# #import, #export and the database-support mode on SQLite: a database and an ODBC
# configuration of its own in a temporary folder, a run of routes.lp and the table that the
# run wrote, then reach_in_db.lp evaluated inside the database over the same table.
set -euo pipefail
kesp=${1:-build/kesp}
here=$(dirname "$0")
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

printf '[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n' >"$dir/odbcinst.ini"
printf '[kesp_demo]\nDriver=SQLite3\nDatabase=%s\n' "$dir/demo.db" >"$dir/odbc.ini"
sqlite3 "$dir/demo.db" "CREATE TABLE flight (source VARCHAR(20), target VARCHAR(20));
  INSERT INTO flight VALUES ('rome', 'paris'), ('paris', 'oslo'), ('oslo', 'rome'), ('lima', 'quito');"

echo "Table flight:"
sqlite3 "$dir/demo.db" "SELECT source || ' -> ' || target FROM flight"
echo "kesp $here/routes.lp:"
ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini "$kesp" -silent "$here/routes.lp"
echo "Table reachable:"
sqlite3 "$dir/demo.db" "SELECT a1 FROM reachable ORDER BY a1"

# The database-support mode: the program is evaluated inside the database, reading the table
# flight through the predicate link that the directive file maps to it.
printf 'USEDB kesp_demo:demo:demo LIKE SQLITE.\nUSE flight(source, target) MAPTO link(VARCHAR(20), VARCHAR(20)).\n' \
  >"$dir/map.typ"
echo "Directive file:"
cat "$dir/map.typ"
echo "kesp -DBSupport $here/reach_in_db.lp:"
ODBCSYSINI=$dir ODBCINI=$dir/odbc.ini "$kesp" -silent -DBSupport -filter=reach "$dir/map.typ" "$here/reach_in_db.lp"
