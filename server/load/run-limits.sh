#!/usr/bin/env bash
# The service-wide limits under load (not part of CI): simulated players from a few client addresses against
# one and two release API servers with two pondle-server verify processes on one PostgreSQL, each for a
# bounded time, with the limits open (throughput) and at their defaults (requests limited). The figures go
# into server/BENCHMARKS.md by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/run-limits.sh [--players N] [--seconds S] [--think-ms MS] [--addresses A] [--cores C]
Runs N simulated players (default 200) for S seconds (default 20) each on 127.0.0.1 against a throwaway
PostgreSQL (and Redis): one API server and two, each with two pondle-server verify processes doing all the
verification. First with the limits open and the players asking without a pause (throughput), then at the
default limits, each player waiting MS milliseconds between requests (default 20) and the players sent
from A client addresses (default 25; X-Forwarded-For, the servers trusting 127.0.0.1), so that each address
offers far more than rate_per_address: with one server,
with two (each address's players split between them: A odd), with two where each address reaches one server
only (A - 1 addresses, even), and with two counting in Redis. --cores C pins each API server to C cores of
its own (taskset; server i to cores i*C to i*C+C-1), so that a server's capacity, not the machine's, is what
one and two of them are compared by; 0 (the default) pins nothing. Prints one markdown table per run, the
requests allowed a second per address, and the load average before and after."
cli_parse "$@"
set -- "${cli_args[@]}"
players=200 seconds=20 think=20 addresses=25 cores=0
whole() { [[ "$2" =~ ^[0-9]+$ ]] || cli_error "$1 takes a whole number: $2"; printf '%s' "$2"; }
while [ $# -gt 0 ]; do
  option=$1
  case "$option" in
    --players | --seconds | --think-ms | --addresses | --cores) value=$(cli_value "$@"); shift ;;
    *) cli_error "unknown option: $option" ;;
  esac
  case "$option" in
    --players) players=$(whole "$option" "$value") ;;
    --seconds) seconds=$(whole "$option" "$value") ;;
    --think-ms) think=$(whole "$option" "$value") ;;
    --addresses) addresses=$(whole "$option" "$value") ;;
    --cores) cores=$(whole "$option" "$value") ;;
  esac
  [ "$players" -gt 0 ] && [ "$seconds" -gt 0 ] && [ "$addresses" -gt 1 ] ||
    cli_error "$option takes a whole number above 0 (--addresses above 1, --cores 0 or more): $value"
  shift
done
[ $((addresses % 2)) = 1 ] || addresses=$((addresses + 1)) # odd: each address's players reach both servers
cmake --preset release >/dev/null
cmake --build --preset release --target pondle-server pondle-server-load pondle-sim >/dev/null
work=$(mktemp -d /tmp/pondle-limits.XXXXXX)
trap 'rm -rf "$work"' EXIT
server/load/record-replays.sh "$work/replays" 40 600 build/release/pondle-sim >/dev/null

server/tests/with-redis.sh server/tests/with-postgres.sh bash -c '
  set -euo pipefail
  bin=build/release work=$1 players=$2 seconds=$3 think=$4 addresses=$5 cores=$6
  open=(--set rate_per_address=1e9 --set burst_per_address=1e9 --set rate_signin_per_address=1e9
        --set burst_signin_per_address=1e9 --set rate_per_token=1e9 --set burst_per_token=1e9
        --set new_players_per_address_hour=1e9)
  common=(--set connections_per_address=100000 --set untimed_runs_ranked=1 --trusted-proxy 127.0.0.1/32)
  pids=()
  stop() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; wait 2>/dev/null || true; pids=(); }
  trap stop EXIT
  psql() { "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)/psql" -q -d "$PONDLE_TEST_POSTGRES" "$@"; }
  n=0
  urls=()
  # SERVERS SCHEMA-ARGS...: starts that many API servers (playing nothing) and two verify processes on a new
  # schema, with the extra arguments; sets urls.
  serve() {
    local servers=$1
    shift
    n=$((n + 1))
    psql -c "CREATE SCHEMA load_$n"
    local db="$PONDLE_TEST_POSTGRES?options=-csearch_path%3Dload_$n"
    urls=()
    for i in $(seq 0 $((servers - 1))); do
      local out=$work/api.$n.$RANDOM.out pin=()
      [ "$cores" = 0 ] || pin=(taskset -c "$((i * cores))-$((i * cores + cores - 1))")
      "${pin[@]}" "$bin/server/pondle-server" --db "$db" --port 0 --set verify_workers=0 "${common[@]}" "$@" \
        >"$out" 2>&1 &
      pids+=($!)
      local url=""
      for _ in $(seq 1 100); do
        url=$(grep -o "http://[0-9.:]*" "$out" 2>/dev/null || true)
        [ -n "$url" ] && break
        sleep 0.1
      done
      [ -n "$url" ] || { cat "$out" >&2; exit 1; }
      urls+=(--url "$url")
    done
    for _ in 1 2; do
      "$bin/server/pondle-server" verify --db "$db" --set verify_workers=2 "$@" >/dev/null 2>&1 &
      pids+=($!)
    done
    sleep 6 # every API server has seen the others (they note themselves every 5 seconds)
  }
  load() { # TITLE THINK-MS LOAD-ARGS...
    echo "### $1"
    local pause=$2
    shift 2
    echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
    timeout $((seconds + 120)) "$bin/server/pondle-server-load" "${urls[@]}" --players "$players" \
      --seconds "$seconds" --think-ms "$pause" --replays "$work/replays" "$@" || echo "(the load tool reported a failure)"
    echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
    echo
    stop
  }
  echo "## Limits open, players asking without a pause: throughput"
  serve 1 "${open[@]}"
  load "one API server, two verify processes" 0
  serve 2 "${open[@]}"
  load "two API servers, two verify processes" 0
  echo "## Default limits, $players players from $addresses addresses: allowed at most $(python3 -c "print(round(50 + 200 / $seconds, 1))") a second per address"
  serve 1
  load "one API server" "$think" --addresses "$addresses"
  serve 2
  load "two API servers, each address on both" "$think" --addresses "$addresses"
  serve 2
  load "two API servers, each address on one ($((addresses - 1)) addresses)" "$think" --addresses $((addresses - 1))
  serve 2 --ranks "$PONDLE_TEST_REDIS" --ranks-prefix "load$n"
  load "two API servers counting in Redis, each address on both" "$think" --addresses "$addresses"
' _ "$work" "$players" "$seconds" "$think" "$addresses" "$cores"
