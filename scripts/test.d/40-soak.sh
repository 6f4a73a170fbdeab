#!/usr/bin/env bash
# The play-testing bot against the real game: first its model of the board's walls and covers must match the
# game's, then it plays a short soak across the levels at each skill; a crash or a sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/../.."
sim=build/debug/pondle-sim
[ -x build/asan/pondle-sim ] && sim=build/asan/pondle-sim
python3 tools/bot/pondle_bot.py --sim build/debug/pondle-sim --self-check
python3 tools/bot/pondle_bot.py --sim "$sim" --soak 4000
python3 tools/bot/pondle_bot.py --sim "$sim" --soak 4000 --skill newcomer
