#!/usr/bin/env bash
# Runs a command next to a throwaway PostgreSQL: a new cluster in a temporary directory, listening on
# 127.0.0.1 on a free port, stopped and removed when the command ends (also on failure or interrupt).
# The command sees PONDLE_TEST_POSTGRES=postgresql://postgres@127.0.0.1:PORT/postgres (and PONDLE_TEST_POSTGRES_DATA).
# Usage: server/tests/with-postgres.sh COMMAND [ARG]...
set -euo pipefail
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
dir=$(mktemp -d /tmp/pondle-pg.XXXXXX)
as_owner=()
# PostgreSQL refuses to run as root: the cluster then belongs to the postgres system user.
if [ "$(id -u)" -eq 0 ]; then
  chown postgres "$dir"
  as_owner=(runuser -u postgres --)
fi
stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"${as_owner[@]}" "$bin/initdb" -D "$dir/data" -U postgres -A trust --no-sync >/dev/null
"${as_owner[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/log" -w -t 30 \
  -o "-c listen_addresses=127.0.0.1 -p $port -k $dir -c max_connections=200 -c fsync=${PONDLE_PG_FSYNC:-on}" \
  start >/dev/null
export PONDLE_TEST_POSTGRES="postgresql://postgres@127.0.0.1:$port/postgres"
export PONDLE_TEST_POSTGRES_DATA="$dir/data" # its postmaster.pid names the server process, for fault tests
"$@"
