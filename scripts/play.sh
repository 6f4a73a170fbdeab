#!/usr/bin/env bash
# Plays Pondle: builds the web bundle (build/web/site) and the game's server (pondle-server), starts the
# server on a SQLite file (build/play/pondle.sqlite) and serves the site with it on http://127.0.0.1:8000/
# (the server answers on the same origin under /v1/). The server stops when this script ends.
# Usage: scripts/play.sh [--lan] [--port N] [--offline]
#   --lan      listen on the local network so a phone can open it
#   --offline  no server: the game keeps its players, saves and leaderboards in the browser
# The files are sent compressed (the brotli or gzip copies the build prepares) to a browser that accepts them.
set -euo pipefail
cd "$(dirname "$0")/.."
serve_args=()
online=1
while [ $# -gt 0 ]; do
  case "$1" in
    --lan) serve_args+=(--lan) ;;
    --port) serve_args+=(--port "$2"); shift ;;
    --offline) online=0 ;;
    *) echo "usage: scripts/play.sh [--lan] [--port N] [--offline]" >&2; exit 2 ;;
  esac
  shift
done
bash scripts/install-deps.sh --web
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
if [ "$online" = 0 ]; then
  exec python3 frontends/web/serve.py build/web/site "${serve_args[@]}"
fi

cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target pondle-server
data=build/play
mkdir -p "$data"
# a free port on loopback for the server; only the site server is reachable from outside
api_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# the site server in front forwards each player's address, so the limits count players, not the site
build/release/pondle-server --db "sqlite:$data/pondle.sqlite" --port "$api_port" --content content \
  --trusted-proxy 127.0.0.1/32 \
  >>"$data/server.log" 2>&1 &
server_pid=$!
trap 'kill "$server_pid" 2>/dev/null; wait "$server_pid" 2>/dev/null || true' EXIT
trap 'exit 130' INT TERM
for _ in $(seq 100); do
  if python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$api_port/v1/config/config.json', timeout=1)" \
       2>/dev/null; then
    break
  fi
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "pondle-server did not start; see $data/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
echo "The game's server keeps its players in $data/pondle.sqlite (log: $data/server.log)"
python3 frontends/web/serve.py build/web/site --api "http://127.0.0.1:$api_port" "${serve_args[@]}"
