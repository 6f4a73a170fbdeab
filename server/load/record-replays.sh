#!/usr/bin/env bash
# Records replays for the load test: the play-testing bot plays COUNT games (seeds 1..COUNT) of FRAMES
# ticks each through pondle-sim --record, several at once.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/record-replays.sh DIR [COUNT] [FRAMES] [SIM]
Records COUNT games (default 100, seeds 1 to COUNT) of FRAMES ticks each (default 3600: a minute) into DIR,
one replay file each (rN.json), with the play-testing bot driving the pondle-sim SIM (default
build/release/pondle-sim), several games at once; prints how many files DIR then holds."
cli_parse "$@"
set -- "${cli_args[@]}"
for arg in "$@"; do
  [[ "$arg" != -* ]] || cli_error "unknown option: $arg"
done
[ $# -ge 1 ] && [ $# -le 4 ] || cli_error "expected DIR [COUNT] [FRAMES] [SIM], got $# arguments"
dir=$1 count=${2:-100} frames=${3:-3600} sim=${4:-build/release/pondle-sim}
[[ "$count" =~ ^[0-9]+$ && "$count" -gt 0 ]] || cli_error "COUNT takes a whole number above 0: $count"
[[ "$frames" =~ ^[0-9]+$ && "$frames" -gt 0 ]] || cli_error "FRAMES takes a whole number above 0: $frames"
[ -x "$sim" ] || cli_error "no pondle-sim at $sim (build it first)"
mkdir -p "$dir"
# Arguments reach the games as arguments, never as shell text.
seq 1 "$count" | xargs -P "$(nproc)" -I{} python3 tools/bot/pondle_bot.py --sim "$sim" --seed {} --frames "$frames" \
  --record "$dir/r{}.json" >/dev/null
ls "$dir" | wc -l
