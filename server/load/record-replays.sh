#!/usr/bin/env bash
# Records replays for the load test: the play-testing bot plays COUNT games (seeds 1..COUNT) of FRAMES
# ticks each through pondle-sim --record, several at once.
# Usage: server/load/record-replays.sh DIR [COUNT] [FRAMES] [SIM]
set -euo pipefail
cd "$(dirname "$0")/../.."
dir=$1 count=${2:-100} frames=${3:-3600} sim=${4:-build/release/pondle-sim}
mkdir -p "$dir"
seq 1 "$count" | xargs -P "$(nproc)" -I{} sh -c \
  "python3 tools/bot/pondle_bot.py --sim '$sim' --seed {} --frames $frames --record '$dir/r{}.json' >/dev/null"
ls "$dir" | wc -l
