#!/usr/bin/env bash
# The rank benchmark (CI runs only a tiny one): fills a board with --players players (each with a best on
# both boards all time, every fifth one today too, with ties in value and time) in a database of the
# earlier schema, starts the storage a release pondle-server uses on it (the upgrade counts the bests, timed),
# then times the top page, a player's own rank, the page around a player, run uploads, and saves alone,
# while uploads run and while uploads go the whole way through the queue (queued, taken, recorded, kept): on SQLite and on a throwaway PostgreSQL with ranks counted by the database, then on
# PostgreSQL with the Redis rank index (server/tests/with-redis.sh starts a throwaway one). Prints p50/p99
# per kind and the load average. On SQLite it can time an earlier build side by side (--before) over
# several rounds (--rounds), each on a fresh copy of the filled file, and print the medians.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/lib/cli.sh
usage="Usage: bash server/load/bench-ranks.sh [--players N] [--requests N] [--threads N] [--uploads N]
                                        [--build DIR] [--engine sqlite|postgresql] [--index-only]
                                        [--before DIR] [--rounds N]
Fills a board with N players (default 1000000) and times the top page, a player's rank, the page around
a player, saves (--requests each, default 2000, from --threads threads, default 4) and --uploads run
uploads (default 200): on SQLite and PostgreSQL with ranks counted by the database (--engine: one of
them), then on PostgreSQL with a throwaway Redis rank index (--index-only: the index alone). --build names
a build folder holding server/pondle-server-bench-ranks (default: build/release, built first).
SQLite only (--engine sqlite): --before names the build folder of an earlier build, timed in turn with
this one on a database each build filled and upgraded itself; --rounds (default 1) runs that many
rounds, each build on a fresh copy of its filled file, and prints the medians of each kind's p50 and p99."
cli_parse "$@"
set -- "${cli_args[@]}"
players=1000000 requests=2000 threads=4 uploads=200 build="" modes="database index" engines="sqlite postgresql"
before="" rounds=1
number() { [[ "$2" =~ ^[0-9]+$ && "$2" -gt 0 ]] || cli_error "$1 takes a whole number above 0: $2"; printf '%s' "$2"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --players) players=$(number "$1" "$(cli_value "$@")"); shift ;;
    --requests) requests=$(number "$1" "$(cli_value "$@")"); shift ;;
    --threads) threads=$(number "$1" "$(cli_value "$@")"); shift ;;
    --uploads) [[ "$(cli_value "$@")" =~ ^[0-9]+$ ]] || cli_error "--uploads takes a whole number: $2"; uploads=$2; shift ;;
    --build) build=$(cli_value "$@"); shift ;;
    --engine)
      engines=$(cli_value "$@")
      [[ "$engines" =~ ^(sqlite|postgresql)$ ]] || cli_error "--engine takes sqlite or postgresql: $engines"
      shift ;;
    --index-only) modes="index" engines="postgresql" ;;
    --before)
      before=$(cli_value "$@")
      [ -x "$before/server/pondle-server-bench-ranks" ] || cli_error "--before names no build folder: $before"
      shift ;;
    --rounds) rounds=$(number "$1" "$(cli_value "$@")"); shift ;;
    *) cli_error "unknown option: $1" ;;
  esac
  shift
done
if [[ ( -n "$before" || "$rounds" -gt 1 ) && "$engines" != sqlite ]]; then
  cli_error "--before and --rounds time SQLite only: add --engine sqlite"
fi
if [ -z "$build" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release --target pondle-server-bench-ranks >/dev/null
  build=build/release
fi
export BENCH=$build/server/pondle-server-bench-ranks PLAYERS=$players MODES=$modes ROUNDS=$rounds
export BEFORE=${before:+$before/server/pondle-server-bench-ranks}
export ARGS="--requests $requests --threads $threads" UPLOADS=$uploads
export DAY=2026-12-23 # the day the benchmark's uploads fall on
work=$(mktemp -d /tmp/pondle-bench-ranks.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Ties: about ten players share each score and 25 each level, and a thousand players share each time.
# The fill goes into a database of the schema before the count tables (nor what came after them), so the
# first start counts it.
cat >"$work/fill-postgresql.sql" <<SQL
DROP TRIGGER bests_counted ON bests;
DROP FUNCTION count_bests();
DROP TABLE best_counts, tie_counts, limit_buckets, limit_events;
DELETE FROM schema_version WHERE version >= 11;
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
cat >"$work/fill-sqlite.sql" <<SQL
DROP TRIGGER bests_counted_in;
DROP TRIGGER bests_counted_out;
DROP TRIGGER bests_counted_moved;
DROP TABLE best_counts;
DROP TABLE tie_counts;
DROP TABLE rank_levels;
DROP TABLE limit_buckets;
DROP TABLE limit_events;
DELETE FROM schema_version WHERE version >= 11;
BEGIN;
WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $players)
INSERT INTO players (id, device_hash, name, created) SELECT i, 'bench-device-' || i, 'Player ' || i, 1797000000000 FROM n;
WITH RECURSIVE n (i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $players)
INSERT INTO bests (board, period, player, value, time)
  SELECT b.board, p.period, i,
         CASE WHEN b.board = 'score' THEN 1 + (i * 2654435761) % 1000003 % 100000 ELSE 1 + (i * 40503) % 1000003 % 40 END,
         1797000000000 + (i % 1000) * 60000
  FROM n, (SELECT 'score' AS board UNION ALL SELECT 'level') b, (SELECT 'all' AS period UNION ALL SELECT '$DAY') p
  WHERE p.period = 'all' OR i % 5 = 0;
COMMIT;
ANALYZE;
SQL
chmod -R a+rX "$work"
export WORK=$work

# The bench on the database $1 filled by the SQL file $2 (with $3), ranks from Redis $4 when given.
# shellcheck disable=SC2016 # expanded by the inner shell, next to the throwaway servers
bench='
  set -euo pipefail
  run() { "$BENCH" --db "$1" --ranks "$2" --players "$PLAYERS" --period all $ARGS --uploads "$UPLOADS"
          "$BENCH" --db "$1" --ranks "$2" --players "$PLAYERS" --step 5 --period "$DAY" $ARGS --uploads 0; }
  fill() { # database, fill command...
    local db=$1; shift
    "$BENCH" --db "$db" --players 1 --requests 1 --uploads 0 --threads 1 >/dev/null # migrates the empty database
    start=$(date +%s.%N)
    "$@" >/dev/null
    echo "filled $PLAYERS players in $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s"
    start=$(date +%s.%N)
    "$BENCH" --db "$db" --players 1 --requests 1 --uploads 0 --threads 1 >/dev/null # the upgrade counts the bests
    echo "the upgrade counted them in $(awk "BEGIN { printf \"%.1f\", $(date +%s.%N) - $start }") s"
  }'
# The medians over the rounds of each kind's p50 and p99, per build, from the runs' tables.
summarize() {
  echo "-- medians of $rounds rounds, p50 / p99 in ms; load average now $(cut -d' ' -f1-3 /proc/loadavg)"
  awk '
    /^-- round/ { build = $4 } # "-- round R, NAME build"
    /^\| [a-z]+ board, period/ { section = $2 ($5 == "all" ? " all" : " day") }
    /^\| [a-z+ 0-9]+ \| +[0-9]+ \|/ {
      split($0, f, "|"); kind = f[2]; gsub(/^ +| +$/, "", kind)
      if (f[3] + 0 == 0) next
      key = (kind == "upload" || kind ~ /^save/) ? kind : section " " kind
      if (!(key in seen)) { seen[key] = 1; order[++keys] = key }
      n = ++count[build, key]; p50[build, key, n] = f[4] + 0; p99[build, key, n] = f[5] + 0
    }
    function median(a, build, key, n,   i, j, t, v) {
      for (i = 1; i <= n; i++) v[i] = a[build, key, i]
      for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
      return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
    }
    END {
      printf "| %-20s | %-15s | %-15s |\n", "kind", "this build", "before"
      for (k = 1; k <= keys; k++) {
        key = order[k]; line = sprintf("| %-20s", key)
        for (b = 0; b < 2; b++) {
          build = b ? "before" : "this"; n = count[build, key]
          line = line (n ? sprintf(" | %6.2f / %6.2f", median(p50, build, key, n), median(p99, build, key, n)) \
                         : sprintf(" | %-15s", "-"))
        }
        print line " |"
      }
    }' "$1"
}
for engine in $engines; do
  if [ "$engine" = sqlite ]; then
    echo "== SQLite"
    # shellcheck disable=SC2016
    bash -c "$bench"'
      builds=("$BENCH") names=(this)
      if [ -n "$BEFORE" ]; then builds+=("$BEFORE") names+=(before); fi
      for b in "${!builds[@]}"; do
        [ "${#builds[@]}" = 1 ] || echo "-- ${names[$b]} build: ${builds[$b]}"
        BENCH=${builds[$b]} fill "sqlite:$WORK/filled-$b.db" sqlite3 -bail "$WORK/filled-$b.db" ".read $WORK/fill-sqlite.sql"
      done
      for round in $(seq "$ROUNDS"); do
        for b in "${!builds[@]}"; do
          [ "${#builds[@]}" = 1 ] && [ "$ROUNDS" = 1 ] || echo "-- round $round, ${names[$b]} build"
          rm -f "$WORK"/ranks.db*
          cp "$WORK/filled-$b.db" "$WORK/ranks.db"
          sync "$WORK/ranks.db" # else the first checkpoint would write the whole copy out, timed
          BENCH=${builds[$b]} run "sqlite:$WORK/ranks.db" ""
        done
      done | tee "$WORK/runs.txt"'
    [ "$rounds" = 1 ] && [ -z "$before" ] || summarize "$work/runs.txt"
    continue
  fi
  echo "== PostgreSQL"
  # shellcheck disable=SC2016
  server/tests/with-redis.sh server/tests/with-postgres.sh bash -c "$bench"'
    fill "$PONDLE_TEST_POSTGRES" psql -q -v ON_ERROR_STOP=1 "$PONDLE_TEST_POSTGRES" -f "$WORK/fill-postgresql.sql"
    # What autovacuum would do soon after the upgrade, done before the timing rather than during it.
    psql -q -v ON_ERROR_STOP=1 "$PONDLE_TEST_POSTGRES" -c "VACUUM ANALYZE best_counts, tie_counts"
    for mode in $MODES; do
      ranks=""
      if [ "$mode" = index ]; then ranks=$PONDLE_TEST_REDIS; fi
      run "$PONDLE_TEST_POSTGRES" "$ranks"
    done
    echo "Redis memory: $(redis-cli -u "$PONDLE_TEST_REDIS" info memory | grep "^used_memory_human" | tr -d "\r")"'
done
