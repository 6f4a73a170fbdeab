#!/usr/bin/env bash
# Plays Pondle: builds the web bundle (build/web/site) and the game's server (pondle-server), starts the
# server on a SQLite file (build/play/pondle.sqlite) and serves the site with it on http://127.0.0.1:8000/
# (the server answers on the same origin under /v1/). Ctrl-C (SIGINT) or SIGTERM stop both servers.
# For the tests only: PONDLE_PLAY_TREES names a folder of already configured build trees of this same commit
# (web/ and the server's, PONDLE_PLAY_SERVER_PRESET, default release), which are brought up to date instead of
# configuring this checkout's own.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash scripts/play.sh [--port N] [--lan] [--offline]
Builds the game and its server, starts the server on build/play/pondle.sqlite (log: build/play/server.log)
and serves the game on http://127.0.0.1:8000/ with the server answering under /v1/. Ctrl-C stops both.
  --port N    the site's port (default 8000; 0 picks a free one)
  --lan       listen on the local network too, so a phone on it can open the page (plain http: no offline
              copy and no home-screen install there; docs/operating.md says how to serve it over https)
  --offline   no server: the game keeps its players, saves and leaderboards in the browser
  --help      this text
  --version   the game's version"
cli_parse "$@"
set -- "${cli_args[@]}"
serve_args=()
online=1 lan=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lan) serve_args+=(--lan); lan=1 ;;
    --port)
      port=$(cli_value "$@")
      [[ "$port" =~ ^[0-9]{1,5}$ ]] && [ "$port" -le 65535 ] || cli_error "--port takes a number from 0 to 65535"
      serve_args+=(--port "$port"); shift ;;
    --offline) online=0 ;;
    *) cli_error "unknown option: $1" ;;
  esac
  shift
done

bash scripts/install-deps.sh --play
export NODE_PATH=/usr/share/nodejs
trees=build server_preset=${PONDLE_PLAY_SERVER_PRESET:-release}
if [ -n "${PONDLE_PLAY_TREES:-}" ]; then
  trees=$PONDLE_PLAY_TREES
else
  cmake --preset web >/dev/null
fi
cmake --build "$trees/web" -j "$(nproc)"
site=$trees/web/site
if [ "$lan" = 1 ]; then
  cat <<'EOF'
On the local network the page is plain http, which a phone's browser does not count as a secure context:
the game plays, but the phone keeps no offline copy and cannot add it to its home screen. For that, serve it
over https (deploy/ holds an nginx site and a systemd unit for the server; docs/operating.md says how).
EOF
fi
if [ "$online" = 0 ]; then
  exec python3 frontends/web/serve.py "$site" "${serve_args[@]}"
fi

[ -n "${PONDLE_PLAY_TREES:-}" ] || cmake --preset "$server_preset" >/dev/null
cmake --build "$trees/$server_preset" -j "$(nproc)" --target pondle-server
server=$trees/$server_preset/server/pondle-server
data=build/play
mkdir -p "$data"

# Everything started here stops when this script ends, however it ends: asked politely first, killed after 10 s.
children=()
running() { [ -r "/proc/$1/stat" ] && [ "$(sed 's/.*) //' "/proc/$1/stat" | cut -c1)" != Z ]; }
stop_children() {
  trap - EXIT INT TERM
  [ "${#children[@]}" -gt 0 ] || return 0
  kill -TERM "${children[@]}" 2>/dev/null || true
  for _ in $(seq 100); do
    local left=0 pid
    for pid in "${children[@]}"; do running "$pid" && left=1; done
    [ "$left" = 0 ] && break
    sleep 0.1
  done
  kill -KILL "${children[@]}" 2>/dev/null || true
  wait "${children[@]}" 2>/dev/null || true
}
trap stop_children EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# the server on a free loopback port, which it picks and prints; only the site server is reachable from outside
address_file=$data/server.address
: >"$address_file"
# (the site server in front forwards each player's address, so the limits count players, not the site)
"$server" --db "sqlite:$data/pondle.sqlite" --port 0 --content content --trusted-proxy 127.0.0.1/32 \
  >"$address_file" 2>>"$data/server.log" &
children+=($!)
api=""
for _ in $(seq 200); do
  api=$(sed -n 's/^pondle-server listening on \(http:[^ ]*\)$/\1/p' "$address_file")
  [ -n "$api" ] && break
  if ! running "${children[0]}"; then
    echo "play.sh: pondle-server did not start; see $data/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -n "$api" ] || { echo "play.sh: pondle-server did not answer within 20 s; see $data/server.log" >&2; exit 1; }
echo "The game's server keeps its players in $data/pondle.sqlite (log: $data/server.log)"
python3 frontends/web/serve.py "$site" --api "$api" "${serve_args[@]}" &
children+=($!)
# `wait` returns as soon as a signal arrives, so the traps run at once
status=0
wait "${children[1]}" || status=$?
exit "$status"
