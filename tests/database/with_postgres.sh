#!/usr/bin/env bash
# Runs a command beside a throwaway PostgreSQL server: a fresh cluster in a temporary folder,
# owned by an unprivileged user, listening on a free loopback port with password
# authentication. The command sees KESP_PG_PORT, KESP_PG_USER and KESP_PG_PASSWORD. The
# server is stopped and its folder removed however the command ends, interrupts included.
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
dir=$(mktemp -d /tmp/kesp-pg.XXXXXX)
owner=kesptest

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u "$owner" -- "$@"; else "$@"; fi
}

cleanup() {
  as_owner "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# The server refuses to run as root.
if [ "$(id -u)" -eq 0 ]; then
  id -u "$owner" >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin "$owner"
  chown "$owner" "$dir"
fi

password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
printf '%s\n' "$password" >"$dir/pwfile"
chmod 600 "$dir/pwfile"
[ "$(id -u)" -ne 0 ] || chown "$owner" "$dir/pwfile"
as_owner "$bin/initdb" -D "$dir/data" -U kesp --auth=scram-sha-256 --pwfile="$dir/pwfile" >"$dir/initdb.log" 2>&1 ||
  { cat "$dir/initdb.log" >&2; exit 1; }
rm -f "$dir/pwfile"

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
as_owner "$bin/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/server.log" \
  -o "-h 127.0.0.1 -p $port -k $dir -c fsync=off" start >/dev/null ||
  { cat "$dir/server.log" >&2; exit 1; }

export KESP_PG_PORT=$port KESP_PG_USER=kesp KESP_PG_PASSWORD=$password
# In the background, so that a signal ends the wait at once and the trap stops the server.
"$@" &
child=$!
trap 'kill "$child" 2>/dev/null; exit 130' INT TERM HUP
wait "$child"
