#!/usr/bin/env bash
# The server's load test (not part of CI): simulated players against a release pondle-server on 127.0.0.1,
# for SQLite and PostgreSQL, each with one server process and with two, each for a bounded time. The figures
# go into server/BENCHMARKS.md by hand.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/run-load.sh [--players N] [--seconds S] [--think-ms MS] [--replays DIR]
Runs N simulated players (default 200) for S seconds (default 60), each waiting MS milliseconds between
requests (default 20), against a release pondle-server on 127.0.0.1: SQLite and PostgreSQL, one server
process and two, and on PostgreSQL two API servers with two pondle-server verify processes doing all the
verification. The players upload the recorded games in DIR; without --replays, 200 one-minute games are
recorded first (server/load/record-replays.sh). Prints one markdown table per configuration, with the load
average before and after."
cli_parse "$@"
set -- "${cli_args[@]}"
players=200 seconds=60 think=20 replays=""
whole() { [[ "$2" =~ ^[0-9]+$ ]] || cli_error "$1 takes a whole number: $2"; printf '%s' "$2"; }
while [ $# -gt 0 ]; do
  option=$1
  case "$option" in
    --players | --seconds | --think-ms | --replays) value=$(cli_value "$@"); shift ;;
    *) cli_error "unknown option: $option" ;;
  esac
  case "$option" in
    --players) players=$(whole "$option" "$value") ;;
    --seconds) seconds=$(whole "$option" "$value") ;;
    --think-ms) think=$(whole "$option" "$value") ;;
    --replays) [ -d "$value" ] || cli_error "--replays: no folder $value"; replays=$value ;;
  esac
  [ "$players" -gt 0 ] && [ "$seconds" -gt 0 ] || cli_error "$option takes a whole number above 0: $value"
  shift
done
cmake --preset release >/dev/null
cmake --build --preset release --target pondle-server pondle-server-load pondle-sim pondle-replay >/dev/null
bin=build/release
work=$(mktemp -d /tmp/pondle-load.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -z "$replays" ]; then
  replays=$work/replays
  server/load/record-replays.sh "$replays" 200 3600 "$bin/pondle-sim" >/dev/null
fi

# All players come from 127.0.0.1, so the per-address limits are opened; the recorded games carry no ticket,
# so such runs rank; everything else keeps its default.
open_limits=(--set rate_per_address=1e9 --set burst_per_address=1e9 --set rate_signin_per_address=1e9
             --set burst_signin_per_address=1e9 --set rate_per_token=1e9 --set burst_per_token=1e9
        --set new_players_per_address_hour=1e9 --set connections_per_address=100000 --set untimed_runs_ranked=1)
start_server() { # DB_URL: starts one server, sets $url
  local out=$work/server.$RANDOM$RANDOM.out
  "$bin/server/pondle-server" --db "$1" --port 0 "${open_limits[@]}" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://[0-9.:]*' "$out" || true)
    [ -n "$url" ] && return 0
    sleep 0.1
  done
  echo "server did not start" >&2
  exit 1
}
load() { # TITLE URL...
  local title=$1
  shift
  local args=()
  for u in "$@"; do args+=(--url "$u"); done
  echo "### $title"
  echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
  # A run in which some players could not sign in still prints its figures (and says so).
  timeout $((seconds + 120)) "$bin/server/pondle-server-load" "${args[@]}" --players "$players" --seconds "$seconds" \
    --think-ms "$think" --replays "$replays" || echo "(the load tool reported a failure)"
  echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
  echo
}
stop_servers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  pids=()
  rm -f "$work"/server.*.out
}

echo "## Verification alone (one core): pondle-replay over the replays"
start=$(date +%s.%N)
n=0
for f in "$replays"/*.json; do "$bin/pondle-replay" "$f" --verify >/dev/null; n=$((n + 1)); done
end=$(date +%s.%N)
python3 -c "t=$end-$start; print('%d replays in %.2f s: %.1f verified runs per second on one core (process start included)' % ($n, t, $n / t))"
echo

start_server "sqlite:$work/load.db"
load "SQLite, one server" "$url"
stop_servers
# a new file: the replays are new to it
start_server "sqlite:$work/load-two.db"
first=$url
start_server "sqlite:$work/load-two.db"
load "SQLite, two servers on one file (players split between them)" "$first" "$url"
stop_servers

server/tests/with-postgres.sh bash -c '
  set -euo pipefail
  bin=$1 work=$2 players=$3 seconds=$4 think=$5 replays=$6
  open=(--set rate_per_address=1e9 --set burst_per_address=1e9 --set rate_signin_per_address=1e9
        --set burst_signin_per_address=1e9 --set rate_per_token=1e9 --set burst_per_token=1e9
        --set new_players_per_address_hour=1e9 --set connections_per_address=100000 --set untimed_runs_ranked=1)
  pids=()
  trap "for p in \${pids[@]:-}; do kill \$p 2>/dev/null || true; done" EXIT
  psql() { "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)/psql" -q -d "$PONDLE_TEST_POSTGRES" "$@"; }
  psql -c "CREATE SCHEMA load_one" -c "CREATE SCHEMA load_two" -c "CREATE SCHEMA load_split"
  serve() { # SCHEMA: each configuration starts from an empty database, so its replays are new to it
    local out=$work/pg.$RANDOM.out
    "$bin/server/pondle-server" --db "$PONDLE_TEST_POSTGRES?options=-csearch_path%3D$1" --port 0 "${open[@]}" >"$out" 2>&1 &
    pids+=($!)
    for _ in $(seq 1 100); do
      url=$(grep -o "http://[0-9.:]*" "$out" || true)
      [ -n "$url" ] && return 0
      sleep 0.1
    done
    exit 1
  }
  serve load_one; one=$url
  echo "### PostgreSQL, one server"
  echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
  timeout $((seconds + 120)) "$bin/server/pondle-server-load" --url "$one" --players "$players" --seconds "$seconds" \
    --think-ms "$think" --replays "$replays" || echo "(the load tool reported a failure)"
  echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
  echo
  for p in "${pids[@]}"; do kill "$p"; done
  wait 2>/dev/null || true
  pids=()
  serve load_two; a=$url
  serve load_two; b=$url
  echo "### PostgreSQL, two servers (players split between them)"
  echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
  timeout $((seconds + 120)) "$bin/server/pondle-server-load" --url "$a" --url "$b" --players "$players" \
    --seconds "$seconds" --think-ms "$think" --replays "$replays" || echo "(the load tool reported a failure)"
  echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
  echo
  for p in "${pids[@]}"; do kill "$p"; done
  wait 2>/dev/null || true
  pids=()
  # Two API servers that play nothing, and two pondle-server verify processes doing all the verification.
  open+=(--set verify_workers=0)
  serve load_split; a=$url
  serve load_split; b=$url
  for _ in 1 2; do
    "$bin/server/pondle-server" verify --db "$PONDLE_TEST_POSTGRES?options=-csearch_path%3Dload_split" \
      --set verify_workers=2 >/dev/null 2>&1 &
    pids+=($!)
  done
  echo "### PostgreSQL, two API servers and two verify processes of two workers each"
  echo "load average before: $(cut -d" " -f1-3 /proc/loadavg)"
  timeout $((seconds + 120)) "$bin/server/pondle-server-load" --url "$a" --url "$b" --players "$players" \
    --seconds "$seconds" --think-ms "$think" --replays "$replays" || echo "(the load tool reported a failure)"
  echo "load average after: $(cut -d" " -f1-3 /proc/loadavg)"
  echo' _ "$bin" "$work" "$players" "$seconds" "$think" "$replays"
