#!/usr/bin/env bash
# The rank benchmark (CI runs only a tiny one): fills a board on a throwaway PostgreSQL with --players
# players (each with a best on both boards all time, every fifth one today too, with ties in value and
# time), then times the top page, a player's own rank, the page around a player and run uploads through
# the storage a release pondle-server uses: first with ranks counted by PostgreSQL, then with the Redis
# rank index (server/tests/with-redis.sh starts a throwaway one). Prints p50/p99 per kind and the load
# average.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/bench-ranks.sh [--players N] [--requests N] [--threads N] [--uploads N]
                                        [--build DIR] [--index-only]
Fills a board on a throwaway PostgreSQL with N players (default 1000000) and times the top page, a player's
rank, the page around a player (--requests each, default 2000, from --threads threads, default 4) and
--uploads run uploads (default 200), first with ranks counted by PostgreSQL, then with a throwaway Redis rank
index (--index-only: the index alone). --build names a build folder holding server/pondle-server-bench-ranks
(default: build/release, built first)."
cli_parse "$@"
set -- "${cli_args[@]}"
players=1000000 requests=2000 threads=4 uploads=200 build="" modes="database index"
number() { [[ "$2" =~ ^[0-9]+$ && "$2" -gt 0 ]] || cli_error "$1 takes a whole number above 0: $2"; printf '%s' "$2"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --players) players=$(number "$1" "$(cli_value "$@")"); shift ;;
    --requests) requests=$(number "$1" "$(cli_value "$@")"); shift ;;
    --threads) threads=$(number "$1" "$(cli_value "$@")"); shift ;;
    --uploads) [[ "$(cli_value "$@")" =~ ^[0-9]+$ ]] || cli_error "--uploads takes a whole number: $2"; uploads=$2; shift ;;
    --build) build=$(cli_value "$@"); shift ;;
    --index-only) modes="index" ;;
    *) cli_error "unknown option: $1" ;;
  esac
  shift
done
if [ -z "$build" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target pondle-server-bench-ranks >/dev/null
  build=build/release
fi
export BENCH=$build/server/pondle-server-bench-ranks PLAYERS=$players MODES=$modes
export ARGS="--requests $requests --threads $threads" UPLOADS=$uploads
export DAY=2026-12-23 # the day the benchmark's uploads fall on
work=$(mktemp -d /tmp/pondle-bench-ranks.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Ties: about ten players share each score and 25 each level, and a thousand players share each time.
cat >"$work/fill.sql" <<SQL
INSERT INTO players (id, device_hash, name, created)
  SELECT i, 'bench-device-' || i, 'Player ' || i, 1797000000000 FROM generate_series(1, $players) i;
SELECT setval('players_id_seq', $players);
INSERT INTO bests (board, period, player, value, time)
  SELECT b.board, p.period, i,
         CASE WHEN b.board = 'score' THEN 1 + abs(hashint4(i)) % 100000 ELSE 1 + abs(hashint4(i * 3)) % 40 END,
         1797000000000 + (i % 1000) * 60000
  FROM generate_series(1, $players) i, (VALUES ('score'), ('level')) b (board), (VALUES ('all'), ('$DAY')) p (period)
  WHERE p.period = 'all' OR i % 5 = 0;
VACUUM ANALYZE players;
VACUUM ANALYZE bests;
SQL
chmod -R a+rX "$work"
export FILL=$work/fill.sql

# shellcheck disable=SC2016 # expanded by the inner shell, next to the throwaway servers
server/tests/with-redis.sh server/tests/with-postgres.sh bash -c '
  set -euo pipefail
  # The first start migrates the empty database; the fill goes straight into the tables.
  "$BENCH" --db "$PONDLE_TEST_POSTGRES" --players 1 --requests 1 --uploads 0 --threads 1 >/dev/null
  start=$(date +%s.%N)
  psql -q -v ON_ERROR_STOP=1 "$PONDLE_TEST_POSTGRES" -f "$FILL" >/dev/null
  echo "filled $PLAYERS players in $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s"
  for mode in $MODES; do
    ranks=""
    if [ "$mode" = index ]; then ranks=$PONDLE_TEST_REDIS; fi
    "$BENCH" --db "$PONDLE_TEST_POSTGRES" --ranks "$ranks" --players "$PLAYERS" --period all $ARGS --uploads "$UPLOADS"
    "$BENCH" --db "$PONDLE_TEST_POSTGRES" --ranks "$ranks" --players "$PLAYERS" --step 5 --period "$DAY" $ARGS \
      --uploads 0
  done
  echo "Redis memory: $(redis-cli -u "$PONDLE_TEST_REDIS" info memory | grep "^used_memory_human" | tr -d "\r")"'
