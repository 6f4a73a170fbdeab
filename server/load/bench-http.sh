#!/usr/bin/env bash
# The transport benchmark (not part of CI): requests a second and CPU per request of pondle-server next to
# baselines built and started here, side by side in one run: a minimal Boost.Beast server answering a fixed
# text (server/load/BeastHello.cpp), nginx answering a fixed text when it is installed, and a release
# pondle-server on SQLite (health, a board read of a small board, a save read and write) with its defaults, with other
# thread counts when asked, and an earlier build of it when named. wrk (Debian's wrk) drives each on kept-open
# connections; the CPU a request costs is the server process' user + system time over the requests answered.
# Prints medians of --rounds rounds and the load average.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/bench-http.sh [--seconds N] [--connections N] [--rounds N] [--build DIR]
                                       [--http-threads N,N...] [--io-threads N,N...] [--with NAME=VALUE]...
                                       [--before BINARY]
Runs wrk for --seconds (default 5) with --connections (default 64) against a Beast hello server, nginx (if
installed) and pondle-server's health, board and save reads and save writes, --rounds times (default 3), and prints the
medians of requests a second and CPU µs a request. --build names a build folder (default build/release,
built first). pondle-server runs with its defaults, and once more for each value of --http-threads or
--io-threads (256,64,15: one server each), and with each --with setting. --before names another pondle-server binary (an earlier build,
say) that runs with its own defaults in the same rounds."
cli_parse "$@"
set -- "${cli_args[@]}"
seconds=5 connections=64 rounds=3 build="" pools="" io_counts="" before="" withs=()
number() { [[ "$2" =~ ^[0-9]+$ && "$2" -gt 0 ]] || cli_error "$1 takes a whole number above 0: $2"; printf '%s' "$2"; }
numbers() {
  [[ "$2" =~ ^[0-9]+(,[0-9]+)*$ ]] || cli_error "$1 takes whole numbers joined by commas: $2"
  printf '%s' "${2//,/ }"
}
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$(number "$1" "$(cli_value "$@")"); shift ;;
    --connections) connections=$(number "$1" "$(cli_value "$@")"); shift ;;
    --rounds) rounds=$(number "$1" "$(cli_value "$@")"); shift ;;
    --build) build=$(cli_value "$@"); shift ;;
    --http-threads) pools=$(numbers "$1" "$(cli_value "$@")"); shift ;;
    --io-threads) io_counts=$(numbers "$1" "$(cli_value "$@")"); shift ;;
    --with)
      setting=$(cli_value "$@")
      [[ "$setting" =~ ^[a-z_]+=[0-9.e]+$ ]] || cli_error "--with takes NAME=VALUE: $setting"
      withs+=("$setting")
      shift ;;
    --before)
      before=$(cli_value "$@")
      [ -x "$before" ] || cli_error "--before names no program: $before"
      shift ;;
    *) cli_error "unknown option: $1" ;;
  esac
  shift
done
command -v wrk >/dev/null || { echo "wrk is not installed (bash scripts/install-deps.sh --test)" >&2; exit 1; }
if [ -z "$build" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target pondle-server pondle-server-beast-hello >/dev/null
  build=build/release
fi
work=$(mktemp -d /tmp/pondle-bench-http.XXXXXX)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
wait_for() { # URL
  for _ in $(seq 1 100); do curl -s -o /dev/null "$1" && return 0; sleep 0.1; done
  echo "nothing answered at $1" >&2
  exit 1
}
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; } # user + system, in clock ticks
ticks_per_second=$(getconf CLK_TCK)
threads=$(nproc)

declare -A pid_of url_of
targets=()
add_target() { targets+=("$1"); pid_of[$1]=$2; url_of[$1]=$3; }

port=$(free_port)
"$build/server/pondle-server-beast-hello" "$port" 4 >"$work/beast.out" 2>&1 &
pids+=($!)
wait_for "http://127.0.0.1:$port/"
add_target "Beast hello (4 threads)" "$!" "http://127.0.0.1:$port/"

if command -v nginx >/dev/null; then
  nginx_port=$(free_port)
  mkdir -p "$work/nginx"
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx; proxy_temp_path $work/nginx; fastcgi_temp_path $work/nginx;
  uwsgi_temp_path $work/nginx; scgi_temp_path $work/nginx;
  server { listen 127.0.0.1:$nginx_port; location / { return 200 "hello"; } }
}
CONF
  nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" >/dev/null 2>&1 &
  pids+=($!)
  wait_for "http://127.0.0.1:$nginx_port/"
  # The one worker process answers; the master only waits.
  worker=$(pgrep -P "$(cat "$work/nginx/nginx.pid")" | head -1)
  add_target "nginx (1 worker)" "$worker" "http://127.0.0.1:$nginx_port/"
fi

# Every request comes from 127.0.0.1: the per-address limits are opened.
open_limits=(--set rate_per_address=1e9 --set burst_per_address=1e9 --set rate_signin_per_address=1e9
             --set burst_signin_per_address=1e9 --set rate_per_token=1e9 --set burst_per_token=1e9
             --set new_players_per_address_hour=1e9 --set connections_per_address=100000)
start_server() { # NAME BINARY [SETTING...]
  local name=$1 binary=$2 out=$work/$1.out url="" setting
  shift 2
  local sets=()
  for setting in "$@"; do sets+=(--set "$setting"); done
  "$binary" --db "sqlite:$work/$name.db" --port 0 "${open_limits[@]}" "${sets[@]}" >"$out" 2>&1 &
  pids+=($!)
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://[0-9.:]*' "$out" | head -1 || true)
    [ -n "$url" ] && break
    sleep 0.1
  done
  [ -n "$url" ] || { echo "pondle-server did not start" >&2; exit 1; }
  server_url=$url server_pid=$!
  # One player with a save and a best, so the reads below have something to read.
  local device token
  device=$(python3 -c 'import base64, os; print(base64.urlsafe_b64encode(os.urandom(32)).decode().rstrip("="))')
  token=$(curl -s -X POST "$url/v1/players" -H 'Content-Type: application/json' -d "{\"device\":\"$device\"}" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["token"])')
  curl -s -o /dev/null -X PUT "$url/v1/saves/game" -H "Authorization: Bearer $token" \
    -H 'Content-Type: application/json' -d '{"baseVersion":0,"bytes":"c2F2ZWQ=","playedMinutes":1}'
  cat >"$work/$name.lua" <<LUA
wrk.headers["Authorization"] = "Bearer $token"
LUA
  cat >"$work/$name-write.lua" <<LUA
wrk.method = "PUT"
wrk.headers["Authorization"] = "Bearer $token"
wrk.headers["Content-Type"] = "application/json"
wrk.body = '{"baseVersion":0,"bytes":"c2F2ZWQ=","playedMinutes":1}'
LUA
}
declare -A script_of
add_server() { # LABEL NAME BINARY [SETTING...]
  local label=$1 name=$2
  shift 2
  start_server "$name" "$@"
  add_target "$label: health" "$server_pid" "$server_url/v1/health"
  add_target "$label: board read" "$server_pid" "$server_url/v1/leaderboards/score?period=all"
  add_target "$label: save read" "$server_pid" "$server_url/v1/saves/game"
  script_of["$label: save read"]=$work/$name.lua
  add_target "$label: save write" "$server_pid" "$server_url/v1/saves/game"
  script_of["$label: save write"]=$work/$name-write.lua
}
[ -z "$before" ] || add_server "pondle-server before" before "$before"
add_server "pondle-server" defaults "$build/server/pondle-server"
for pool in $pools; do add_server "pondle-server, http_threads $pool" "pool$pool" "$build/server/pondle-server" \
  "http_threads=$pool"; done
for setting in ${withs[@]+"${withs[@]}"}; do add_server "pondle-server, $setting" "with${setting%%=*}" \
  "$build/server/pondle-server" "$setting"; done
for count in $io_counts; do add_server "pondle-server, io_threads $count" "io$count" "$build/server/pondle-server" \
  "io_threads=$count"; done

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); wrk -t4 -c$connections -d${seconds}s, $rounds rounds"
declare -A rates cpus
for round in $(seq 1 "$rounds"); do
  for target in "${targets[@]}"; do
    script=()
    [ -z "${script_of[$target]:-}" ] || script=(-s "${script_of[$target]}")
    before=$(cpu_ticks "${pid_of[$target]}")
    out=$(wrk -t4 "-c$connections" "-d${seconds}s" "${script[@]}" "${url_of[$target]}")
    after=$(cpu_ticks "${pid_of[$target]}")
    requests=$(awk '/requests in/ { print $1 }' <<<"$out")
    rate=$(awk '/^Requests\/sec/ { print $2 }' <<<"$out")
    if grep -q "Non-2xx" <<<"$out"; then echo "$target: some answers were not 2xx" >&2; fi
    rates[$target]+="$rate "
    cpus[$target]+="$(awk -v t=$((after - before)) -v r="$requests" -v hz="$ticks_per_second" \
      'BEGIN { printf "%.1f", t / hz * 1e6 / r }') "
  done
done
median() { tr ' ' '\n' <<<"$1" | grep . | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
beast_cpu=$(median "${cpus[${targets[0]}]}")
printf '| %-46s | %10s | %12s | %14s |\n' "target" "req/s" "CPU µs/req" "CPU ×Beast"
printf '|%s|%s|%s|%s|\n' "------------------------------------------------" "------------" "--------------" \
  "----------------"
for target in "${targets[@]}"; do
  cpu=$(median "${cpus[$target]}")
  printf '| %-46s | %10s | %12s | %14s |\n' "$target" "$(median "${rates[$target]}")" "$cpu" \
    "$(awk -v c="$cpu" -v b="$beast_cpu" 'BEGIN { printf "%.1f", c / b }')"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg) ($threads cores)"
