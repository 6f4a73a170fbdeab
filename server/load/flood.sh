#!/usr/bin/env bash
# The verification flood, long (not part of CI; the test stage runs a short one): 30 accounts send replays
# of 648,000 ticks (forged) and genuine idle games of 600,000 ticks (about 2 s of CPU each to verify) as fast
# as they can, fresh accounts whenever theirs is stopped, while 100 genuine ticketed games are uploaded and
# timed from their upload to their answer. A release pondle-server on 127.0.0.1, SQLite and PostgreSQL.
# Usage: server/load/flood.sh [--seconds S] [--accounts N] [--genuine N] [--budget CPU_SECONDS]
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/flood.sh [--seconds S] [--accounts N] [--genuine N] [--budget CPU_SECONDS]
For S seconds (default 120), N accounts (default 30) send forged 648,000-tick replays and genuine idle games
of 600,000 ticks as fast as they can, taking fresh accounts whenever theirs is stopped, while N genuine
ticketed games (default 100) are uploaded and timed to their answer; verify_budget_seconds is CPU_SECONDS
(default 6). A release pondle-server on 127.0.0.1, SQLite then PostgreSQL; prints one line each."
cli_parse "$@"
set -- "${cli_args[@]}"
seconds=120 accounts=30 genuine=100 budget=6
whole() { [[ "$2" =~ ^[0-9]+$ ]] && [ "$2" -gt 0 ] || cli_error "$1 takes a whole number above 0: $2"; printf '%s' "$2"; }
while [ $# -gt 0 ]; do
  option=$1
  case "$option" in
    --seconds | --accounts | --genuine | --budget) value=$(cli_value "$@"); shift ;;
    *) cli_error "unknown option: $option" ;;
  esac
  case "$option" in
    --seconds) seconds=$(whole "$option" "$value") ;;
    --accounts) accounts=$(whole "$option" "$value") ;;
    --genuine) genuine=$(whole "$option" "$value") ;;
    --budget) budget=$(whole "$option" "$value") ;;
  esac
  shift
done
cmake --preset release >/dev/null
cmake --build --preset release --target pondle-server pondle-sim >/dev/null
work=$(mktemp -d /tmp/pondle-flood.XXXXXX)
trap 'rm -rf "$work"' EXIT
args=(--seconds "$seconds" --accounts "$accounts" --genuine "$genuine" --long-ticks 600000 --budget "$budget")
echo "### SQLite"
timeout $((seconds + 600)) python3 server/tests/tickets.py build/release/server/pondle-server \
  build/release/pondle-sim "sqlite:$work/flood.db" flood "${args[@]}"
echo "### PostgreSQL"
server/tests/with-postgres.sh bash -c 'timeout $(('"$seconds"' + 600)) python3 server/tests/tickets.py \
  build/release/server/pondle-server build/release/pondle-sim "$PONDLE_TEST_POSTGRES" flood "$@"' _ "${args[@]}"
