#!/usr/bin/env bash
# Records the kept games again with this build's game. Run it after a change to the game logic that makes them
# stop verifying, and change the version label in VERSION in the same commit: a replay's label says which game
# logic plays it. The bot plays the listed games again; the other replays of the fuzz corpus keep their inputs
# and get this version's label, checkpoints and result. Then every kept game must verify.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash scripts/record-replays.sh
Records the kept games again with this build's game (the bot's games in tests/fixtures/replays, the replays of
fuzz/corpus/replay), after a change to the game logic that also changes the version label in VERSION; then
checks that every kept game verifies."
cli_parse "$@"
set -- "${cli_args[@]}"
[ $# -eq 0 ] || cli_error "no arguments expected: $1"
bin=build/debug
cmake --preset debug >/dev/null
cmake --build --preset debug --target pondle-sim pondle-replay >/dev/null

bot() { # bot FILE ARGS...: the bot's game with these options, recorded to FILE
  local file=$1
  shift
  python3 tools/bot/pondle_bot.py --sim "$bin/pondle-sim" "$@" --record "$file" >/dev/null
}
bot tests/fixtures/replays/bot-seed3.json --seed 3 --frames 3600
# the fuzz target plays games of up to 1200 ticks: these stay short
bot fuzz/corpus/replay/caught.json --seed 1 --frames 420
bot fuzz/corpus/replay/level2.json --seed 2 --frames 420 --start-level 2
bot fuzz/corpus/replay/short-game.json --seed 4 --frames 300
# the settings panel opened and closed in a game: its inputs are kept
"$bin/pondle-replay" fuzz/corpus/replay/panels.json --record-again fuzz/corpus/replay/panels.json >/dev/null

for file in tests/fixtures/replays/*.json fuzz/corpus/replay/*.json; do
  [ "$(basename "$file")" = bare.json ] && continue # not a replay: there to be refused
  "$bin/pondle-replay" "$file" --verify >/dev/null
done
echo "record-replays: the kept games are recorded again as version $(cat VERSION) and verify"
