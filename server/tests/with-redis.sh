#!/usr/bin/env bash
# Runs a command next to a throwaway Redis: listening on 127.0.0.1 on a free port, keeping nothing on
# disk, stopped when the command ends (also on failure or interrupt).
# The command sees PONDLE_TEST_REDIS=redis://127.0.0.1:PORT.
# Usage: server/tests/with-redis.sh COMMAND [ARG]...
set -euo pipefail
dir=$(mktemp -d /tmp/pondle-redis.XXXXXX)
pid=""
stop() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT TERM
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
redis-server --bind 127.0.0.1 --port "$port" --save '' --appendonly no --dir "$dir" \
  --logfile "$dir/log" --daemonize no &
pid=$!
for _ in $(seq 100); do
  if redis-cli -p "$port" ping >/dev/null 2>&1; then break; fi
  if ! kill -0 "$pid" 2>/dev/null; then cat "$dir/log" >&2; exit 1; fi
  sleep 0.1
done
export PONDLE_TEST_REDIS="redis://127.0.0.1:$port"
"$@"
