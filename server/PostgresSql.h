#pragma once

// Every SQL statement the PostgreSQL engine runs. Values are always bound ($n), never spliced into the text.
namespace pondle::server::postgres_sql {

// Held for the migration's transaction, so several servers starting at once migrate one after another.
constexpr const char* MigrationLock = "SELECT pg_advisory_xact_lock(4177305)";
constexpr const char* VersionTable = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
constexpr const char* CurrentVersion = "SELECT coalesce(max(version), 0) FROM schema_version";
constexpr const char* RecordVersion = "INSERT INTO schema_version (version) VALUES ($1::integer)";

// Migrations in order; migration i brings the schema to version i + 1. Never edit one that has shipped.
constexpr const char* Migrations[] = {
    R"sql(
CREATE TABLE players (
  id BIGSERIAL PRIMARY KEY,
  device_hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE tokens (
  id BIGSERIAL PRIMARY KEY,
  token_hash TEXT NOT NULL UNIQUE,
  player BIGINT NOT NULL REFERENCES players (id),
  created BIGINT NOT NULL);
CREATE INDEX tokens_by_player ON tokens (player, id);
CREATE TABLE saves (
  player BIGINT NOT NULL REFERENCES players (id),
  name TEXT NOT NULL,
  version BIGINT NOT NULL,
  bytes TEXT NOT NULL,
  played_minutes BIGINT NOT NULL,
  modified BIGINT NOT NULL,
  PRIMARY KEY (player, name));
CREATE TABLE documents (
  hash TEXT PRIMARY KEY,
  documents TEXT NOT NULL,
  first_served BIGINT NOT NULL);
CREATE TABLE runs (
  replay_key TEXT PRIMARY KEY,
  player BIGINT NOT NULL REFERENCES players (id),
  documents_hash TEXT NOT NULL,
  score BIGINT NOT NULL,
  level BIGINT NOT NULL,
  ticks BIGINT NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE bests (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  player BIGINT NOT NULL REFERENCES players (id),
  value BIGINT NOT NULL,
  time BIGINT NOT NULL,
  PRIMARY KEY (board, period, player));
CREATE INDEX bests_by_rank ON bests (board, period, value DESC, time, player);
)sql",
    // Bans, and each accepted run's replay (compressed) kept for the operator's checks.
    R"sql(
CREATE TABLE bans (
  player BIGINT PRIMARY KEY REFERENCES players (id),
  created BIGINT NOT NULL);
CREATE TABLE run_replays (
  replay_key TEXT PRIMARY KEY REFERENCES runs (replay_key),
  replay BYTEA NOT NULL,
  created BIGINT NOT NULL);
CREATE INDEX run_replays_by_created ON run_replays (created);
CREATE INDEX runs_by_player ON runs (player, created);
CREATE INDEX bests_by_player ON bests (player);
)sql",
    // Accounts that outlive a device: several devices per player, transfer codes, chosen names unique
    // ignoring case (names already shared by several players, or not plain ASCII, keep no key).
    R"sql(
CREATE TABLE devices (
  device_hash TEXT PRIMARY KEY,
  player BIGINT NOT NULL REFERENCES players (id),
  created BIGINT NOT NULL);
CREATE INDEX devices_by_player ON devices (player);
INSERT INTO devices (device_hash, player, created) SELECT device_hash, id, created FROM players;
ALTER TABLE tokens ADD COLUMN device_hash TEXT;
CREATE TABLE transfer_codes (
  player BIGINT PRIMARY KEY REFERENCES players (id),
  code_hash TEXT NOT NULL UNIQUE,
  expires BIGINT NOT NULL);
ALTER TABLE players ADD COLUMN name_key TEXT;
UPDATE players SET name_key = lower(name) WHERE name ~ '^[ -~]*$' AND name !~ '^Frog [0-9]{4}$'
  AND lower(name) IN (SELECT lower(name) FROM players GROUP BY lower(name) HAVING count(*) = 1);
CREATE UNIQUE INDEX players_by_name_key ON players (name_key);
)sql",
    // Server-issued games, the daily game, refused replays, and runs that rank or not.
    R"sql(
CREATE TABLE tickets (
  id TEXT PRIMARY KEY,
  seq BIGSERIAL,
  player BIGINT NOT NULL REFERENCES players (id),
  seed BIGINT NOT NULL,
  documents_hash TEXT NOT NULL,
  issued BIGINT NOT NULL,
  daily TEXT,
  ranked_daily INTEGER NOT NULL DEFAULT 0,
  run_key TEXT,
  voided INTEGER NOT NULL DEFAULT 0);
CREATE INDEX tickets_unused ON tickets (player, issued) WHERE run_key IS NULL AND voided = 0;
CREATE UNIQUE INDEX tickets_ranked_daily ON tickets (player, daily) WHERE ranked_daily = 1;
CREATE TABLE daily_games (
  day TEXT PRIMARY KEY,
  seed BIGINT NOT NULL,
  documents_hash TEXT NOT NULL,
  created BIGINT NOT NULL);
CREATE TABLE refused_replays (
  hash TEXT PRIMARY KEY,
  player BIGINT NOT NULL REFERENCES players (id),
  created BIGINT NOT NULL);
CREATE INDEX refused_by_player ON refused_replays (player, created);
ALTER TABLE runs ADD COLUMN ticket TEXT;
ALTER TABLE runs ADD COLUMN ranked INTEGER NOT NULL DEFAULT 1;
)sql",
    // The digest of the text a run was uploaded as: a repeat of the same text is known before it is read.
    R"sql(
ALTER TABLE runs ADD COLUMN upload_hash TEXT;
CREATE UNIQUE INDEX runs_by_upload ON runs (upload_hash);
)sql",
    // Chosen names that pass for one another (a Cyrillic а for a Latin a) are one name: the server fills
    // in the keys of the names chosen before as it starts. Not unique: names that were already alike keep.
    R"sql(
ALTER TABLE players ADD COLUMN lookalike_key TEXT;
CREATE INDEX players_by_lookalike_key ON players (lookalike_key);
)sql",
    // The verification queue: uploads kept from their arrival until a worker has played them.
    R"sql(
CREATE TABLE uploads (
  id TEXT PRIMARY KEY,
  player BIGINT NOT NULL REFERENCES players (id),
  upload_hash TEXT NOT NULL UNIQUE,
  game_key TEXT UNIQUE,
  replay BYTEA,
  priority INTEGER NOT NULL,
  ticks BIGINT NOT NULL,
  queued BIGINT NOT NULL,
  lease_until BIGINT NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  done BIGINT NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  answer TEXT NOT NULL DEFAULT '');
CREATE INDEX uploads_waiting ON uploads (priority, queued) WHERE done = 0;
CREATE INDEX uploads_by_player ON uploads (player, queued);
CREATE INDEX uploads_answered ON uploads (done) WHERE done > 0;
)sql",
    // Tokens expire when unused for a while (the ones there count as used at the upgrade), and the health
    // check writes a row, so a database that takes no writes is reported.
    R"sql(
ALTER TABLE tokens ADD COLUMN last_used BIGINT NOT NULL DEFAULT 0;
UPDATE tokens SET last_used = (extract(epoch FROM now()) * 1000)::bigint;
CREATE TABLE health (id INTEGER PRIMARY KEY, checked BIGINT NOT NULL);
)sql",
    // The API server processes serving from the database, each seen lately: they share the limits out.
    R"sql(
CREATE TABLE server_processes (
  id TEXT PRIMARY KEY,
  seen BIGINT NOT NULL);
)sql",
    // The gift the server granted with a ticket: the steps its game may start with beyond the starting ones.
    R"sql(
ALTER TABLE tickets ADD COLUMN gift BIGINT NOT NULL DEFAULT 0;
CREATE INDEX tickets_gifts ON tickets (player, issued) WHERE gift > 0;
)sql",
    // Ranks are counted from count tables kept by a trigger in the same transaction as the bests: players
    // per bucket of the best's value (level L holds value >> 4L, sixteen levels covering every 64-bit value),
    // and within one value per bucket of the best's time. A rank sums at most 15 sibling buckets a level
    // instead of counting every player ahead. A change's buckets are written in key order, so two
    // transactions lock shared buckets in the same order; buckets that fall to no players go.
    R"sql(
CREATE TABLE best_counts (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  level INTEGER NOT NULL,
  bucket BIGINT NOT NULL,
  players BIGINT NOT NULL,
  PRIMARY KEY (board, period, level, bucket));
CREATE TABLE tie_counts (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  value BIGINT NOT NULL,
  level INTEGER NOT NULL,
  bucket BIGINT NOT NULL,
  players BIGINT NOT NULL,
  PRIMARY KEY (board, period, value, level, bucket));
INSERT INTO best_counts (board, period, level, bucket, players)
  SELECT b.board, b.period, l, b.value >> (4 * l), count(*) FROM bests b, generate_series(0, 15) l
  GROUP BY 1, 2, 3, 4;
INSERT INTO tie_counts (board, period, value, level, bucket, players)
  SELECT b.board, b.period, b.value, l, b.time >> (4 * l), count(*) FROM bests b, generate_series(0, 15) l
  GROUP BY 1, 2, 3, 4, 5;
CREATE FUNCTION count_bests() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  gone BOOLEAN := TG_OP <> 'INSERT';
  came BOOLEAN := TG_OP <> 'DELETE';
  board_ TEXT;
  period_ TEXT;
  old_value BIGINT;
  old_time BIGINT;
  new_value BIGINT;
  new_time BIGINT;
BEGIN
  IF gone THEN
    board_ := OLD.board; period_ := OLD.period; old_value := OLD.value; old_time := OLD.time;
  END IF;
  IF came THEN
    board_ := NEW.board; period_ := NEW.period; new_value := NEW.value; new_time := NEW.time;
  END IF;
  INSERT INTO best_counts AS c (board, period, level, bucket, players)
    SELECT board_, period_, d.level, d.bucket, sum(d.delta) FROM (
      SELECT l AS level, old_value >> (4 * l) AS bucket, -1 AS delta FROM generate_series(0, 15) l WHERE gone
      UNION ALL SELECT l, new_value >> (4 * l), 1 FROM generate_series(0, 15) l WHERE came) d
    GROUP BY d.level, d.bucket HAVING sum(d.delta) <> 0 ORDER BY d.level, d.bucket
    ON CONFLICT (board, period, level, bucket) DO UPDATE SET players = c.players + excluded.players;
  INSERT INTO tie_counts AS c (board, period, value, level, bucket, players)
    SELECT board_, period_, d.value, d.level, d.bucket, sum(d.delta) FROM (
      SELECT old_value AS value, l AS level, old_time >> (4 * l) AS bucket, -1 AS delta FROM generate_series(0, 15) l
      WHERE gone
      UNION ALL SELECT new_value, l, new_time >> (4 * l), 1 FROM generate_series(0, 15) l WHERE came) d
    GROUP BY d.value, d.level, d.bucket HAVING sum(d.delta) <> 0 ORDER BY d.value, d.level, d.bucket
    ON CONFLICT (board, period, value, level, bucket) DO UPDATE SET players = c.players + excluded.players;
  IF gone THEN
    FOR l IN 0 .. 15 LOOP -- one whole key a statement: a lookup, never a walk over the board's buckets
      DELETE FROM best_counts WHERE board = board_ AND period = period_ AND level = l AND bucket = old_value >> (4 * l)
        AND players = 0;
      DELETE FROM tie_counts WHERE board = board_ AND period = period_ AND value = old_value AND level = l
        AND bucket = old_time >> (4 * l) AND players = 0;
    END LOOP;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER bests_counted AFTER INSERT OR DELETE OR UPDATE OF value, time ON bests
  FOR EACH ROW EXECUTE FUNCTION count_bests();
)sql",
    // The counts behind the limits that hold for all API servers together: a token bucket per key (its level
    // at `updated`, seconds) and the events counted over a window (new players of an address). They only
    // matter for a few seconds to an hour, so a crash may lose them: not written to the log.
    R"sql(
CREATE UNLOGGED TABLE limit_buckets (
  key TEXT PRIMARY KEY,
  level DOUBLE PRECISION NOT NULL,
  updated DOUBLE PRECISION NOT NULL,
  rate DOUBLE PRECISION NOT NULL,
  burst DOUBLE PRECISION NOT NULL);
CREATE UNLOGGED TABLE limit_events (
  key TEXT NOT NULL,
  at BIGINT NOT NULL,
  forgotten BIGINT NOT NULL);
CREATE INDEX limit_events_by_key ON limit_events (key, at);
CREATE INDEX limit_events_forgotten ON limit_events (forgotten);
)sql",
    // The count trigger deletes only the buckets its change emptied (their keys come back from the upserts)
    // instead of looking up each of the old best's 32 buckets: two statements for most changes, not 34.
    R"sql(
CREATE OR REPLACE FUNCTION count_bests() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  gone BOOLEAN := TG_OP <> 'INSERT';
  came BOOLEAN := TG_OP <> 'DELETE';
  board_ TEXT;
  period_ TEXT;
  old_value BIGINT;
  old_time BIGINT;
  new_value BIGINT;
  new_time BIGINT;
  emptied_levels INTEGER[];
  emptied_buckets BIGINT[];
  emptied_values BIGINT[];
BEGIN
  IF gone THEN
    board_ := OLD.board; period_ := OLD.period; old_value := OLD.value; old_time := OLD.time;
  END IF;
  IF came THEN
    board_ := NEW.board; period_ := NEW.period; new_value := NEW.value; new_time := NEW.time;
  END IF;
  WITH changed AS (
    INSERT INTO best_counts AS c (board, period, level, bucket, players)
      SELECT board_, period_, d.level, d.bucket, sum(d.delta) FROM (
        SELECT l AS level, old_value >> (4 * l) AS bucket, -1 AS delta FROM generate_series(0, 15) l WHERE gone
        UNION ALL SELECT l, new_value >> (4 * l), 1 FROM generate_series(0, 15) l WHERE came) d
      GROUP BY d.level, d.bucket HAVING sum(d.delta) <> 0 ORDER BY d.level, d.bucket
      ON CONFLICT (board, period, level, bucket) DO UPDATE SET players = c.players + excluded.players
      RETURNING c.level, c.bucket, c.players)
  SELECT array_agg(level), array_agg(bucket) INTO emptied_levels, emptied_buckets FROM changed WHERE players = 0;
  FOR i IN 1 .. coalesce(array_length(emptied_levels, 1), 0) LOOP -- one whole key a statement: a lookup
    DELETE FROM best_counts WHERE board = board_ AND period = period_ AND level = emptied_levels[i]
      AND bucket = emptied_buckets[i] AND players = 0;
  END LOOP;
  WITH changed AS (
    INSERT INTO tie_counts AS c (board, period, value, level, bucket, players)
      SELECT board_, period_, d.value, d.level, d.bucket, sum(d.delta) FROM (
        SELECT old_value AS value, l AS level, old_time >> (4 * l) AS bucket, -1 AS delta FROM generate_series(0, 15) l
        WHERE gone
        UNION ALL SELECT new_value, l, new_time >> (4 * l), 1 FROM generate_series(0, 15) l WHERE came) d
      GROUP BY d.value, d.level, d.bucket HAVING sum(d.delta) <> 0 ORDER BY d.value, d.level, d.bucket
      ON CONFLICT (board, period, value, level, bucket) DO UPDATE SET players = c.players + excluded.players
      RETURNING c.value, c.level, c.bucket, c.players)
  SELECT array_agg(value), array_agg(level), array_agg(bucket) INTO emptied_values, emptied_levels, emptied_buckets
    FROM changed WHERE players = 0;
  FOR i IN 1 .. coalesce(array_length(emptied_levels, 1), 0) LOOP
    DELETE FROM tie_counts WHERE board = board_ AND period = period_ AND value = emptied_values[i]
      AND level = emptied_levels[i] AND bucket = emptied_buckets[i] AND players = 0;
  END LOOP;
  RETURN NULL;
END $$;
)sql",
};

// A new device inserts; a known one (perhaps inserted by another server a moment ago) is found by the update.
constexpr const char* CreatePlayer = "INSERT INTO players (device_hash, name, created) VALUES ($1, $2, $3::bigint) "
                                     "ON CONFLICT (device_hash) DO NOTHING RETURNING id, name";
constexpr const char* FindPlayer =
    "SELECT p.id, p.name FROM devices d JOIN players p ON p.id = d.player WHERE d.device_hash = $1";
constexpr const char* AddDevice =
    "INSERT INTO devices (device_hash, player, created) VALUES ($1, $2::bigint, $3::bigint) "
    "ON CONFLICT (device_hash) DO UPDATE SET player = excluded.player";
constexpr const char* AddToken = "INSERT INTO tokens (token_hash, player, created, device_hash, last_used) "
                                 "VALUES ($1, $2::bigint, $3::bigint, $4, $3::bigint)";
constexpr const char* PruneTokens =
    "DELETE FROM tokens WHERE player = $1::bigint AND id NOT IN "
    "(SELECT id FROM tokens WHERE player = $1::bigint ORDER BY id DESC LIMIT $2::bigint)";
constexpr const char* PlayerOfToken =
    "SELECT player, last_used FROM tokens WHERE token_hash = $1 AND player NOT IN (SELECT player FROM bans)";
constexpr const char* FirstPlayerCreated = "SELECT min(created) FROM players HAVING count(*) > 0";
constexpr const char* TouchToken = "UPDATE tokens SET last_used = $2::bigint WHERE token_hash = $1";
constexpr const char* DropToken = "DELETE FROM tokens WHERE token_hash = $1 RETURNING player";
constexpr const char* CheckWrites = "INSERT INTO health (id, checked) VALUES (1, $1::bigint) "
                                    "ON CONFLICT (id) DO UPDATE SET checked = excluded.checked";

constexpr const char* LoadSave =
    "SELECT version, bytes, played_minutes, modified FROM saves WHERE player = $1::bigint AND name = $2";
// One statement: concurrent writers of one saved game (on any server) each get their own version.
constexpr const char* StoreSave =
    "INSERT INTO saves (player, name, version, bytes, played_minutes, modified) "
    "VALUES ($1::bigint, $2, 1, $3, $4::bigint, $5::bigint) "
    "ON CONFLICT (player, name) DO UPDATE SET version = saves.version + 1, bytes = excluded.bytes, "
    "played_minutes = excluded.played_minutes, modified = excluded.modified RETURNING version";

constexpr const char* RememberDocuments = "INSERT INTO documents (hash, documents, first_served) "
                                          "VALUES ($1, $2, $3::bigint) ON CONFLICT (hash) DO NOTHING";
constexpr const char* KnowsDocuments = "SELECT 1 FROM documents WHERE hash = $1";

constexpr const char* HasRun = "SELECT 1 FROM runs WHERE replay_key = $1";
constexpr const char* AddRun =
    "INSERT INTO runs (replay_key, player, documents_hash, score, level, ticks, created, ticket, ranked, upload_hash) "
    "VALUES ($1, $2::bigint, $3, $4::bigint, $5::bigint, $6::bigint, $7::bigint, nullif($8, ''), $9::integer, "
    "nullif($10, '')) "
    "ON CONFLICT (replay_key) DO NOTHING RETURNING 1";
// A ticket is used once: the update changes nothing when a run already used it.
constexpr const char* UseTicket = "UPDATE tickets SET run_key = $2 WHERE id = $1 AND run_key IS NULL RETURNING 1";
// A run that extends the one that used its ticket takes the ticket over, once; the earlier run ranks no more.
constexpr const char* ExtendTicket = "UPDATE tickets SET run_key = $2 WHERE id = $1 AND run_key = $3 RETURNING 1";
constexpr const char* UnrankRun = "UPDATE runs SET ranked = 0 WHERE replay_key = $1";
// A player's best is the highest value, reached first: it only rises (the row is locked by the upsert, so
// two servers cannot both lower it), and an equal value keeps the earlier time whatever order two runs
// commit in, so the bests are the same as recomputing them from the runs.
constexpr const char* RaiseBest =
    "INSERT INTO bests (board, period, player, value, time) VALUES ($1, $2, $3::bigint, $4::bigint, $5::bigint) "
    "ON CONFLICT (board, period, player) DO UPDATE SET value = excluded.value, time = excluded.time "
    "WHERE excluded.value > bests.value OR (excluded.value = bests.value AND excluded.time < bests.time)";

// Boards order by value (highest first), then time (earliest first), then player id. A page walks one
// range of bests_by_rank: a page around a player reads a few rows on either side of it; a rank is summed
// from the count tables.
constexpr const char* BestOf = "SELECT value, time FROM bests WHERE board = $1 AND period = $2 AND player = $3::bigint";
constexpr const char* StandingOf = "SELECT b.value, b.time, p.name FROM bests b JOIN players p ON p.id = b.player "
                                   "WHERE b.board = $1 AND b.period = $2 AND b.player = $3::bigint";
// A rank: the players of a higher value (the sibling buckets above the value's, at every level of
// best_counts), of the same value and an earlier time (the sibling buckets below at every level of
// tie_counts), and of the same value and time and a lower id, plus one. The top level (value >> 60) has
// no parent: its buckets run from -8 to 7.
constexpr const char* RankOf =
    "SELECT 1 + (SELECT coalesce(sum(n.players), 0)::bigint FROM generate_series(0, 15) l, LATERAL (SELECT "
    "sum(c.players) AS players FROM best_counts c WHERE c.board = $1 AND c.period = $2 AND c.level = l AND c.bucket > "
    "($3::bigint >> (4 * l)) AND c.bucket <= CASE WHEN l = 15 THEN 7 ELSE ($3::bigint >> (4 * l)) | 15 END) n) + "
    "(SELECT coalesce(sum(n.players), 0)::bigint FROM generate_series(0, 15) l, LATERAL (SELECT sum(c.players) AS "
    "players FROM tie_counts c WHERE c.board = $1 AND c.period = $2 AND c.value = $3::bigint AND c.level = l AND "
    "c.bucket < ($4::bigint >> (4 * l)) AND c.bucket >= CASE WHEN l = 15 THEN -8 ELSE ($4::bigint >> (4 * l)) & "
    "~15::bigint END) n) + "
    "(SELECT count(*) FROM bests WHERE board = $1 AND period = $2 AND value = $3::bigint AND time = $4::bigint AND "
    "player < $5::bigint)";
// The count tables made again from the bests (after a recomputation replaced them all).
constexpr const char* RefillCounts =
    "DELETE FROM best_counts; DELETE FROM tie_counts; "
    "INSERT INTO best_counts (board, period, level, bucket, players) SELECT b.board, b.period, l, "
    "b.value >> (4 * l), count(*) FROM bests b, generate_series(0, 15) l GROUP BY 1, 2, 3, 4; "
    "INSERT INTO tie_counts (board, period, value, level, bucket, players) SELECT b.board, b.period, b.value, l, "
    "b.time >> (4 * l), count(*) FROM bests b, generate_series(0, 15) l GROUP BY 1, 2, 3, 4, 5";
constexpr const char* BoardPage =
    "SELECT b.player, p.name, b.value, b.time FROM bests b JOIN players p ON p.id = b.player "
    "WHERE b.board = $1 AND b.period = $2 ORDER BY b.value DESC, b.time, b.player LIMIT $3::bigint";
// Up to the limit's players just ahead of a standing (value, time, player), nearest first.
constexpr const char* BoardAhead =
    "SELECT u.player, p.name, u.value, u.time FROM ("
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = $1 AND period = $2 AND value = $3::bigint AND "
    "(time, player) < ($4::bigint, $5::bigint) "
    "ORDER BY time DESC, player DESC LIMIT $6::bigint) AS tied UNION ALL "
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = $1 AND period = $2 AND value > $3::bigint "
    "ORDER BY value, time DESC, player DESC LIMIT $6::bigint) AS higher) AS u JOIN players p ON p.id = u.player "
    "ORDER BY u.value, u.time DESC, u.player DESC LIMIT $6::bigint";
// Up to the limit's players from a standing (value, time, player) on, that one first.
constexpr const char* BoardFrom =
    "SELECT u.player, p.name, u.value, u.time FROM ("
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = $1 AND period = $2 AND value = $3::bigint AND "
    "(time, player) >= ($4::bigint, $5::bigint) "
    "ORDER BY time, player LIMIT $6::bigint) AS tied UNION ALL "
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = $1 AND period = $2 AND value < $3::bigint "
    "ORDER BY value DESC, time, player LIMIT $6::bigint) AS lower) AS u JOIN players p ON p.id = u.player "
    "ORDER BY u.value DESC, u.time, u.player LIMIT $6::bigint";
constexpr const char* ScanBests =
    "SELECT player, value, time FROM bests WHERE board = $1 AND period = $2 AND player > $3::bigint "
    "ORDER BY player LIMIT $4::bigint";
constexpr const char* NamesOf = "SELECT id, name FROM players WHERE id = ANY($1::bigint[])";

// Bans, kept replays, quotas and the operator's commands. Replays travel as hex text (bytea's own form).
constexpr const char* IsBanned = "SELECT 1 FROM bans WHERE player = $1::bigint";
constexpr const char* IsBannedToken =
    "SELECT 1 FROM tokens t JOIN bans b ON b.player = t.player WHERE t.token_hash = $1";
constexpr const char* RenamePlayer = "UPDATE players SET name = $2 WHERE id = $1::bigint RETURNING id";
// Saves hold base64: three decoded bytes for every four characters (padding counted as bytes).
constexpr const char* SavesOf = "SELECT count(*), coalesce(sum(length(bytes) / 4 * 3), 0) FROM saves "
                                "WHERE player = $1::bigint AND name <> $2";
constexpr const char* KeptReplayOf = "SELECT encode(replay, 'hex') FROM run_replays WHERE replay_key = $1";
constexpr const char* KeepReplay = "INSERT INTO run_replays (replay_key, replay, created) "
                                   "VALUES ($1, decode($2, 'hex'), $3::bigint) ON CONFLICT (replay_key) DO NOTHING";
// A run holds a best when a board's best of its player has the run's value and time.
constexpr const char* DropReplays =
    "WITH dropped AS (DELETE FROM run_replays WHERE created < $1::bigint AND replay_key IN (SELECT r.replay_key FROM "
    "runs r WHERE "
    "r.created < $1::bigint AND NOT EXISTS (SELECT 1 FROM bests b WHERE b.player = r.player AND b.time = r.created "
    "AND ((b.board IN ('score', 'daily') AND b.value = r.score) OR (b.board = 'level' AND b.value = r.level)))) "
    "RETURNING 1) SELECT count(*) FROM dropped";
constexpr const char* Players =
    "SELECT p.id, p.name, p.created, (p.id IN (SELECT player FROM bans))::int FROM players p "
    "WHERE strpos(lower(p.name), lower($1)) > 0 ORDER BY p.id LIMIT $2::bigint";
constexpr const char* Player = "SELECT p.id, p.name, p.created, (p.id IN (SELECT player FROM bans))::int "
                               "FROM players p WHERE p.id = $1::bigint";
// Taken first by every command that recomputes bests: one at a time, whichever server runs it.
constexpr const char* BestsLock = "SELECT pg_advisory_xact_lock(4177306)";
constexpr const char* PlayerRuns =
    "SELECT r.replay_key, r.player, r.score, r.level, r.ticks, r.created, coalesce(octet_length(k.replay), 0) "
    "FROM runs r LEFT JOIN run_replays k ON k.replay_key = r.replay_key WHERE r.player = $1::bigint "
    "ORDER BY r.created, r.replay_key";
constexpr const char* PlayerBests =
    "SELECT board, period, value, time FROM bests WHERE player = $1::bigint ORDER BY board, period";
constexpr const char* PlayerSaves = "SELECT name, version, length(bytes) / 4 * 3, modified FROM saves "
                                    "WHERE player = $1::bigint ORDER BY name";
constexpr const char* Ban =
    "INSERT INTO bans (player, created) VALUES ($1::bigint, $2::bigint) ON CONFLICT (player) DO NOTHING";
constexpr const char* Unban = "DELETE FROM bans WHERE player = $1::bigint";
constexpr const char* RevokeTokens = "DELETE FROM tokens WHERE player = $1::bigint";
constexpr const char* ClearBestsOf = "DELETE FROM bests WHERE player = $1::bigint";
constexpr const char* ClearBests = "DELETE FROM bests";
constexpr const char* RunOwner = "SELECT player FROM runs WHERE replay_key = $1 FOR UPDATE";
constexpr const char* UploadOwner = "SELECT player FROM runs WHERE upload_hash = $1";
constexpr const char* DeleteReplay = "DELETE FROM run_replays WHERE replay_key = $1";
constexpr const char* DeleteRun = "DELETE FROM runs WHERE replay_key = $1";
// A player's runs in the order they were accepted, to raise the bests again as they rose.
// Only runs that ranked; each counts on the day its ticket was issued, a daily game's on its own board.
constexpr const char* RunsOf =
    "SELECT r.score, r.level, r.created, coalesce(t.issued, r.created), coalesce(t.daily, '') FROM runs r "
    "LEFT JOIN tickets t ON t.id = r.ticket WHERE r.player = $1::bigint AND r.ranked = 1 "
    "ORDER BY r.created, r.replay_key";
constexpr const char* RankedPlayers =
    "SELECT DISTINCT player FROM runs WHERE player NOT IN (SELECT player FROM bans) ORDER BY player";
constexpr const char* Replays =
    "SELECT r.replay_key, r.player, r.score, r.level, r.ticks, r.created, octet_length(k.replay), "
    "encode(k.replay, 'hex') FROM run_replays k JOIN runs r ON r.replay_key = k.replay_key "
    "WHERE r.created >= $1::bigint AND k.replay_key > $2 ORDER BY k.replay_key LIMIT $3::bigint";

// devices, transfer codes and names
constexpr const char* PlayerName = "SELECT name FROM players WHERE id = $1::bigint";
constexpr const char* KnowsDevice = "SELECT 1 FROM devices WHERE device_hash = $1";
constexpr const char* SetTransferCode =
    "INSERT INTO transfer_codes (player, code_hash, expires) VALUES ($1::bigint, $2, $3::bigint) "
    "ON CONFLICT (player) DO UPDATE SET code_hash = excluded.code_hash, expires = excluded.expires";
constexpr const char* TakeTransferCode =
    "DELETE FROM transfer_codes WHERE code_hash = $1 AND expires > $2::bigint RETURNING player";
constexpr const char* DropExpiredCodes = "DELETE FROM transfer_codes WHERE expires <= $1::bigint";
// The device leaves the player it signed in as: its tokens go, and a player row that named it as its first
// device names a placeholder no key hashes to, so the key can be that of another player.
constexpr const char* DropDeviceTokens = "DELETE FROM tokens WHERE device_hash = $1";
constexpr const char* UnnameDevice = "UPDATE players SET device_hash = 'moved:' || id WHERE device_hash = $1";
constexpr const char* DropOtherDevices = "DELETE FROM devices WHERE player = $1::bigint AND device_hash <> $2";
constexpr const char* DropPlayerTokens = "DELETE FROM tokens WHERE player = $1::bigint";
constexpr const char* NameDevice = "UPDATE players SET device_hash = $2 WHERE id = $1::bigint";
// Chosen names take turns (two keys are checked, and names are rare), so the check and the update cannot
// interleave.
constexpr const char* NameLock = "SELECT pg_advisory_xact_lock(4177306)";
constexpr const char* NameHolder =
    "SELECT id FROM players WHERE (name_key = $1 OR lookalike_key = $2) AND id <> $3::bigint LIMIT 1";
constexpr const char* SetName = "UPDATE players SET name = $2, name_key = $3, lookalike_key = $4 WHERE id = $1::bigint";
constexpr const char* NamesWithoutLookalikeKey =
    "SELECT id, name FROM players WHERE name_key IS NOT NULL AND lookalike_key IS NULL";
constexpr const char* SetLookalikeKey = "UPDATE players SET lookalike_key = $2 WHERE id = $1::bigint";
constexpr const char* ForceName =
    "UPDATE players SET name = $2, name_key = NULL, lookalike_key = NULL WHERE id = $1::bigint RETURNING id";

// server-issued games
// A player's first ticket of a day's daily game is the ranked attempt: the unique index lets one through.
constexpr const char* AddRankedDailyTicket =
    "INSERT INTO tickets (id, player, seed, documents_hash, issued, daily, ranked_daily) "
    "VALUES ($1, $2::bigint, $3::bigint, $4, $5::bigint, $6, 1) "
    "ON CONFLICT (player, daily) WHERE ranked_daily = 1 DO NOTHING RETURNING 1";
constexpr const char* AddTicket = "INSERT INTO tickets (id, player, seed, documents_hash, issued, daily, ranked_daily) "
                                  "VALUES ($1, $2::bigint, $3::bigint, $4, $5::bigint, nullif($6, ''), 0)";
// Beyond the newest `$2` unused tickets of a player, older unused ones are voided (a ranked daily attempt is
// never voided): a player cannot hold many seeds at once and send only the luckiest game.
constexpr const char* UnusedTicketsSince = "SELECT count(*) FROM tickets WHERE player = $1::bigint "
                                           "AND issued > $2::bigint AND run_key IS NULL AND daily IS NULL";
constexpr const char* VoidTicket = "UPDATE tickets SET voided = 1 WHERE id = $1";
constexpr const char* VoidOldTickets =
    "UPDATE tickets SET voided = 1 WHERE player = $1::bigint AND run_key IS NULL AND voided = 0 "
    "AND ranked_daily = 0 AND seq NOT IN (SELECT seq FROM tickets WHERE player = $1::bigint AND run_key IS NULL "
    "AND voided = 0 AND ranked_daily = 0 ORDER BY issued DESC, seq DESC LIMIT $2::bigint)";
constexpr const char* FindTicket = "SELECT player, seed, documents_hash, issued, coalesce(daily, ''), ranked_daily, "
                                   "(run_key IS NOT NULL)::integer, voided, coalesce(run_key, ''), gift FROM tickets "
                                   "WHERE id = $1";
constexpr const char* LastGift =
    "SELECT max(issued) FROM tickets WHERE player = $1::bigint AND gift > 0 HAVING count(*) > 0";
constexpr const char* SetGift = "UPDATE tickets SET gift = $2::bigint WHERE id = $1";
// The player's ranked attempt at a day's daily game, when it was issued and no run used it yet.
constexpr const char* UnusedRankedDaily =
    "SELECT id, seed, documents_hash, issued FROM tickets WHERE player = $1::bigint "
    "AND daily = $2 AND ranked_daily = 1 AND run_key IS NULL";
constexpr const char* AddDailyGame = "INSERT INTO daily_games (day, seed, documents_hash, created) "
                                     "VALUES ($1, $2::bigint, $3, $4::bigint) ON CONFLICT (day) DO NOTHING";
constexpr const char* FindDailyGame = "SELECT seed, documents_hash FROM daily_games WHERE day = $1";

// refused replays
constexpr const char* RememberRefused = "INSERT INTO refused_replays (hash, player, created) "
                                        "VALUES ($1, $2::bigint, $3::bigint) ON CONFLICT (hash) DO NOTHING";
constexpr const char* WasRefused = "SELECT 1 FROM refused_replays WHERE hash = $1";
constexpr const char* RefusalsSince = "SELECT count(*), coalesce(max(created), 0) FROM refused_replays "
                                      "WHERE player = $1::bigint AND created >= $2::bigint";

// the verification queue
constexpr const char* GameOwner = "SELECT player FROM runs WHERE replay_key = $1 "
                                  "UNION ALL SELECT player FROM uploads WHERE game_key = $1 LIMIT 1";
constexpr const char* UploadOfText =
    "SELECT id, player, upload_hash, coalesce(game_key, ''), priority, ticks, queued, attempts, done, "
    "lease_until, status, answer FROM uploads WHERE upload_hash = $1";
constexpr const char* FindUpload =
    "SELECT id, player, upload_hash, coalesce(game_key, ''), priority, ticks, queued, attempts, done, "
    "lease_until, status, answer FROM uploads WHERE id = $1";
constexpr const char* LoadOfQueue =
    "SELECT (SELECT count(*) FROM uploads WHERE done = 0 AND priority <= $3::bigint), "
    "(SELECT coalesce(sum(ticks), 0) FROM uploads WHERE player = $1::bigint AND queued > $2::bigint)";
// Any text or game already there (a unique upload_hash or game_key) leaves the queue as it was.
constexpr const char* QueueUpload =
    "INSERT INTO uploads (id, player, upload_hash, game_key, replay, priority, ticks, queued) "
    "VALUES ($1, $2::bigint, $3, $4, decode($5, 'hex'), $6::bigint, $7::bigint, $8::bigint) "
    "ON CONFLICT DO NOTHING RETURNING 1";
// Takers queue on one lock for the moment of taking, so "one upload of a player at a time" holds across
// processes; SKIP LOCKED passes over a row another transaction is answering.
constexpr const char* TakeLock = "SELECT pg_advisory_xact_lock(4177306)";
// The oldest upload of the lowest priority whose lease (if any) ran out, of a player with none taken.
constexpr const char* TakeUpload =
    "WITH next AS (SELECT u.id FROM uploads u WHERE u.done = 0 AND u.lease_until <= $1::bigint "
    "AND u.priority <= $3::bigint AND NOT EXISTS (SELECT 1 FROM uploads o WHERE o.player = u.player "
    "AND o.done = 0 AND o.lease_until > $1::bigint) ORDER BY u.priority, u.queued LIMIT 1 FOR UPDATE SKIP LOCKED) "
    "UPDATE uploads u SET lease_until = $1::bigint + $2::bigint, attempts = u.attempts + 1 FROM next "
    "WHERE u.id = next.id RETURNING u.id, u.player, u.upload_hash, coalesce(u.game_key, ''), u.priority, u.ticks, "
    "u.queued, u.attempts, u.done, u.lease_until, u.status, u.answer, encode(u.replay, 'hex')";
// Whether anything waits for a worker: an idle worker's look takes no lock.
constexpr const char* AnyUploadWaiting =
    "SELECT 1 FROM uploads WHERE done = 0 AND lease_until <= $1::bigint AND priority <= $2::bigint LIMIT 1";
constexpr const char* FinishUpload = "UPDATE uploads SET done = $2::bigint, status = $3::integer, answer = $4, "
                                     "game_key = NULL, replay = NULL WHERE id = $1 AND done = 0";
constexpr const char* DropUploads = "WITH dropped AS (DELETE FROM uploads WHERE done > 0 AND done < $1::bigint "
                                    "RETURNING 1) SELECT count(*) FROM dropped";

// server processes
constexpr const char* SeeProcess = "INSERT INTO server_processes (id, seen) VALUES ($1, $2::bigint) "
                                   "ON CONFLICT (id) DO UPDATE SET seen = excluded.seen";
constexpr const char* ForgetProcesses = "DELETE FROM server_processes WHERE seen < $1::bigint";
constexpr const char* CountProcesses = "SELECT count(*) FROM server_processes WHERE seen >= $1::bigint";

// The shared limits. A take inserts a full bucket less what was taken, or refills the kept one to now and
// takes from it (excluded.burst - excluded.level is what was taken); rows in key order.
constexpr const char* TakeFromBuckets =
    "INSERT INTO limit_buckets AS b (key, level, updated, rate, burst) "
    "SELECT t.key, t.burst - t.taken, $5::float8, t.rate, t.burst "
    "FROM unnest($1::text[], $2::float8[], $3::float8[], $4::float8[]) AS t(key, taken, rate, burst) ORDER BY t.key "
    "ON CONFLICT (key) DO UPDATE SET level = least(excluded.burst, b.level + greatest(0, excluded.updated - b.updated) "
    "* excluded.rate) - (excluded.burst - excluded.level), updated = greatest(b.updated, excluded.updated), "
    "rate = excluded.rate, burst = excluded.burst RETURNING key, level";
constexpr const char* LimitEvents = "SELECT at FROM limit_events WHERE key = $1 AND at > $2::bigint "
                                    "ORDER BY at DESC LIMIT $3::bigint";
constexpr const char* AddLimitEvent =
    "INSERT INTO limit_events (key, at, forgotten) VALUES ($1, $2::bigint, $3::bigint)";
constexpr const char* ForgetFullBuckets =
    "DELETE FROM limit_buckets WHERE level + greatest(0, $1::float8 - updated) * rate >= burst";
constexpr const char* ForgetLimitEvents = "DELETE FROM limit_events WHERE forgotten < $1::bigint";

} // namespace pondle::server::postgres_sql
