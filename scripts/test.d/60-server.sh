#!/usr/bin/env bash
# The server on both engines: the API suite (SQLite runs in the debug tests already) again against a
# throwaway PostgreSQL and with the Redis rank index, then the real binary killed with -9 during writes
# on each engine, two server processes on one PostgreSQL, two counting the limits together on each engine and
# in Redis, and verification worker processes (one killed while it plays); transport faults from raw sockets
# (slow clients, framing, drain, proxies, a frozen PostgreSQL); a tiny rank benchmark. Everything on 127.0.0.1, each step bounded by a timeout.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build --preset debug --target pondle-server pondle_server_tests pondle-sim pondle-server-load >/dev/null
server=./build/debug/server/pondle-server
work=$(mktemp -d /tmp/pondle-server-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== server: recording a few short games for the run uploads"
server/load/record-replays.sh "$work/replays" 4 600 build/debug/pondle-sim >/dev/null

echo "== server: server-issued games, the daily game, account moves and names; a flood of forgeries, SQLite"
timeout 180 python3 server/tests/tickets.py "$server" build/debug/pondle-sim "sqlite:$work/tickets.db" rules
timeout 180 python3 server/tests/tickets.py "$server" build/debug/pondle-sim "sqlite:$work/flood.db" flood
echo "== server: a guessing flood of transfer codes from many addresses, SQLite"
timeout 60 python3 server/tests/trust.py "$server" "sqlite:$work/claims.db" claims
echo "== server: a database that can no longer grow, SQLite"
timeout 120 python3 server/tests/trust.py "$server" "sqlite:$work/full.db" full
timeout 60 python3 server/tests/trust.py "$server" "sqlite:$work/http.db" http

echo "== server: kill -9 during writes, SQLite"
timeout 120 python3 server/tests/blackbox.py "$server" "sqlite:$work/kill.db" kill
echo "== server: verification workers of their own processes, one killed while it plays, SQLite"
timeout 120 python3 server/tests/blackbox.py "$server" "sqlite:$work/workers.db" workers --replays "$work/replays"
echo "== server: two API servers on one file count an address's limit together, SQLite"
timeout 60 python3 server/tests/blackbox.py "$server" "sqlite:$work/limits.db" limits

echo "== server: transport faults against the real binary"
timeout 240 python3 server/tests/transport.py "$server" "$work" sockets framing slow drain proxy startup loadtool \
  --load ./build/debug/server/pondle-server-load

echo "== server: API suite on PostgreSQL and with the rank index, kill -9, two servers and a frozen server on PostgreSQL"
server/tests/with-redis.sh server/tests/with-postgres.sh bash -c '
  set -euo pipefail
  timeout 300 ./build/debug/server/pondle_server_tests --gtest_brief=1 --gtest_filter="*postgresql*:*redis*"
  timeout 120 python3 server/tests/blackbox.py "$0" "$PONDLE_TEST_POSTGRES" kill
  timeout 120 python3 server/tests/operations.py "$0" "$PONDLE_TEST_POSTGRES" observe freeze
  timeout 300 python3 server/tests/operations.py "$0" "$PONDLE_TEST_POSTGRES" admin backup --replays "$1"
  timeout 120 python3 server/tests/blackbox.py "$0" "$PONDLE_TEST_POSTGRES" two --replays "$1"
  timeout 60 python3 server/tests/blackbox.py "$0" "$PONDLE_TEST_POSTGRES" limits
  timeout 60 python3 server/tests/blackbox.py "$0" "$PONDLE_TEST_POSTGRES" limits --ranks "$PONDLE_TEST_REDIS"
  psql -q "$PONDLE_TEST_POSTGRES" -c "CREATE DATABASE workers"
  timeout 120 python3 server/tests/blackbox.py "$0" "${PONDLE_TEST_POSTGRES%/postgres}/workers" workers --replays "$1"
  psql -q "$PONDLE_TEST_POSTGRES" -c "CREATE DATABASE ranked"
  timeout 120 python3 server/tests/blackbox.py "$0" "${PONDLE_TEST_POSTGRES%/postgres}/ranked" two --replays "$1" \
    --ranks "$PONDLE_TEST_REDIS"
  timeout 180 python3 server/tests/transport.py "$0" "$2" pgfreeze
  timeout 120 python3 server/tests/trust.py "$0" "$PONDLE_TEST_POSTGRES" pgrestart
  timeout 180 python3 server/tests/tickets.py "$0" build/debug/pondle-sim "$PONDLE_TEST_POSTGRES" rules' \
  "$server" "$work/replays" "$work"

echo "== server: command line, environment, health, metrics and logs of the real binary"
timeout 120 python3 server/tests/operations.py "$server" "sqlite:$work/operations.db" cli observe
echo "== server: the operator's commands, backup and restore on SQLite"
timeout 300 python3 server/tests/operations.py "$server" "sqlite:$work/admin.db" admin backup --replays "$work/replays"

echo "== server: rank benchmark, tiny"
cmake --build --preset debug --target pondle-server-bench-ranks >/dev/null
timeout 120 server/load/bench-ranks.sh --players 2000 --requests 20 --uploads 5 --threads 2 --build build/debug >/dev/null
