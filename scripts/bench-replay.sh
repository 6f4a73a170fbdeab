#!/usr/bin/env bash
# The cost of verifying a replay: a bot plays a ten-minute game (36,000 ticks) in the release build with
# --record, then pondle-replay --verify plays it back RUNS times (default 11). Prints the replay's size, raw and
# gzipped, and the median and spread of the CPU time per playback (one core: the player is single-threaded).
#   bash scripts/bench-replay.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/cli.sh
usage="Usage: bash scripts/bench-replay.sh [RUNS]
Records a bot's ten-minute game with the release build and times pondle-replay --verify on it RUNS times
(default 11): prints the replay's size, raw and gzipped, the median, least and most CPU seconds a playback, and
the ticks played per CPU second (at the median)."
cli_parse "$@"
set -- "${cli_args[@]}"
[ $# -le 1 ] || cli_error "one argument at most: RUNS"
[[ "${1:-}" != -* ]] || cli_error "unknown option: $1"
runs=${1:-11}
[[ "$runs" =~ ^[0-9]+$ && "$runs" -gt 0 ]] || cli_error "RUNS is a whole number above 0: $runs"
cmake --preset release >/dev/null
cmake --build --preset release --target pondle-sim pondle-replay -j "$(nproc)" >/dev/null
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 tools/bot/pondle_bot.py --sim build/release/pondle-sim --frames 36000 --seed 1 --record "$dir/game.json" >/dev/null
python3 - "$dir/game.json" "$runs" <<'PY'
import gzip, json, os, resource, statistics, subprocess, sys
path, runs = sys.argv[1], int(sys.argv[2])
raw = open(path, 'rb').read()
game = json.loads(raw)
times = []
for _ in range(runs):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(['build/release/pondle-replay', path, '--verify'], check=True, stdout=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
print(json.dumps({'ticks': game['result']['ticks'], 'level': game['result']['level'],
                  'events': len(game['events']), 'bytes': len(raw), 'gzipBytes': len(gzip.compress(raw, 9)),
                  'runs': runs, 'cpuSecondsMedian': round(statistics.median(times), 3),
                  'ticksPerCpuSecond': round(game['result']['ticks'] / statistics.median(times)),
                  'cpuSecondsMin': round(min(times), 3), 'cpuSecondsMax': round(max(times), 3)}))
PY
