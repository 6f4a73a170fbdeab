#!/usr/bin/env bash
# Plays Pondle: builds the web bundle (build/web/site) and serves it on http://127.0.0.1:8000/.
# Usage: scripts/play.sh [--lan] [--port N]   (--lan listens on the local network so a phone can open it)
# The files are sent compressed (the brotli or gzip copies the build prepares) to a browser that accepts them.
set -euo pipefail
cd "$(dirname "$0")/.."
serve_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --lan) serve_args+=(--lan) ;;
    --port) serve_args+=(--port "$2"); shift ;;
    *) echo "usage: scripts/play.sh [--lan] [--port N]" >&2; exit 2 ;;
  esac
  shift
done
bash scripts/install-deps.sh --web
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc)"
exec python3 frontends/web/serve.py build/web/site "${serve_args[@]}"
