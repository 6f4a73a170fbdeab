#!/usr/bin/env bash
# Replays from the command line: a bot's game recorded by pondle-sim verifies with pondle-replay; an edited
# result or an edited input fails naming the tick; a file that is not a replay is refused with exit 2.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin=build/debug
cmake --build --preset debug --target pondle-sim pondle-replay >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 tools/bot/pondle_bot.py --sim "$bin/pondle-sim" --frames 3600 --seed 3 --record "$dir/game.json" >/dev/null
"$bin/pondle-replay" "$dir/game.json" --verify

expect() { # expect STATUS TEXT FILE: pondle-replay --verify exits STATUS and says TEXT
  local status=0 err
  err=$("$bin/pondle-replay" "$3" --verify 2>&1 >/dev/null) || status=$?
  if [ "$status" != "$1" ] || [[ "$err" != *"$2"* ]]; then
    echo "replay: $3: expected exit $1 with \"$2\", got $status: $err"; exit 1
  fi
}
python3 - "$dir" <<'PY'
import json, sys
d = sys.argv[1]
game = json.load(open(d + '/game.json'))
def write(name, doc):
    with open(d + '/' + name, 'w') as f:
        f.write(json.dumps(doc) if not isinstance(doc, str) else doc)
forged = dict(game, result=dict(game['result'], score=game['result']['score'] + 100))
write('score.json', forged)
events = list(game['events'])
# the first pointer event's position moves far off the board (positions are deltas: the later ones follow)
i = 0
while i < len(events):
    if isinstance(events[i + 1], int):
        events[i + 2] += 64 * 40
        break
    i += 2
write('event.json', dict(game, events=events))
text = open(d + '/game.json').read()
write('cut.json', text[: len(text) // 2])
write('version.json', dict(game, version=9))
PY
expect 1 "differs at tick" "$dir/score.json"
expect 1 "differs at tick" "$dir/event.json"
expect 2 "not JSON" "$dir/cut.json"
expect 2 "unknown replay version 9" "$dir/version.json"
expect 2 "cannot be read" "$dir/missing.json"
echo "replay: recorded, verified, and forgeries refused"
