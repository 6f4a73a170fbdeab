#!/usr/bin/env bash
# What the limits shared by several API servers cost (not part of CI): a request's take from the limiter,
# this process's own and the shared one, and a sync of K keys' takes with the shared counts, on SQLite, on a
# throwaway PostgreSQL and in a throwaway Redis. Prints one table per engine and the load average.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/bench-limits.sh [--rounds N]
Times a request's take from the limits (this process's own limiter and the shared one) and a sync of 1, 10,
100 and 1000 keys' takes (the one round trip a server makes every limit_sync_ms while requests come) with the
counts on SQLite, PostgreSQL and Redis, N rounds each (default 50); medians and p99, with the load average."
cli_parse "$@"
set -- "${cli_args[@]}"
rounds=50
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds)
      rounds=$(cli_value "$@")
      [[ "$rounds" =~ ^[0-9]+$ && "$rounds" -gt 0 ]] || cli_error "--rounds takes a whole number above 0: $rounds"
      shift ;;
    *) cli_error "unknown option: $1" ;;
  esac
  shift
done
cmake --preset release >/dev/null
cmake --build --preset release --target pondle-server-bench-limits >/dev/null
work=$(mktemp -d /tmp/pondle-bench-limits.XXXXXX)
trap 'rm -rf "$work"' EXIT
server/tests/with-redis.sh server/tests/with-postgres.sh bash -c '
  set -euo pipefail
  bench=build/release/server/pondle-server-bench-limits
  for engine in "SQLite|--db sqlite:$1/limits.db" "PostgreSQL|--db $PONDLE_TEST_POSTGRES" \
                "Redis (PostgreSQL the record)|--db $PONDLE_TEST_POSTGRES --ranks $PONDLE_TEST_REDIS"; do
    echo "### ${engine%%|*}"
    echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
    $bench ${engine#*|} --rounds "$2"
    echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
    echo
  done' _ "$work" "$rounds"
