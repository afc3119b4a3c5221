#!/usr/bin/env bash
# #import and #export on SQLite: a database and an ODBC configuration of its own in a
# temporary folder, a run of routes.lp, and the table that the run wrote.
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
