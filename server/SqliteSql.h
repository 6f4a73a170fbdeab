#pragma once

// Every SQL statement the SQLite engine runs. Values are always bound (?n), never spliced into the text.
namespace pondle::server::sqlite_sql {

constexpr const char* VersionTable = "CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)";
constexpr const char* CurrentVersion = "SELECT coalesce(max(version), 0) FROM schema_version";
constexpr const char* RecordVersion = "INSERT INTO schema_version (version) VALUES (?1)";

// Migrations in order; migration i brings the schema to version i + 1. Never edit one that has shipped.
constexpr const char* Migrations[] = {
    R"sql(
CREATE TABLE players (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  device_hash TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE tokens (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  token_hash TEXT NOT NULL UNIQUE,
  player INTEGER NOT NULL REFERENCES players (id),
  created INTEGER NOT NULL);
CREATE INDEX tokens_by_player ON tokens (player, id);
CREATE TABLE saves (
  player INTEGER NOT NULL REFERENCES players (id),
  name TEXT NOT NULL,
  version INTEGER NOT NULL,
  bytes TEXT NOT NULL,
  played_minutes INTEGER NOT NULL,
  modified INTEGER NOT NULL,
  PRIMARY KEY (player, name));
CREATE TABLE documents (
  hash TEXT PRIMARY KEY,
  documents TEXT NOT NULL,
  first_served INTEGER NOT NULL);
CREATE TABLE runs (
  replay_key TEXT PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES players (id),
  documents_hash TEXT NOT NULL,
  score INTEGER NOT NULL,
  level INTEGER NOT NULL,
  ticks INTEGER NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE bests (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  player INTEGER NOT NULL REFERENCES players (id),
  value INTEGER NOT NULL,
  time INTEGER NOT NULL,
  PRIMARY KEY (board, period, player));
CREATE INDEX bests_by_rank ON bests (board, period, value DESC, time, player);
)sql",
    // Bans, and each accepted run's replay (compressed) kept for the operator's checks.
    R"sql(
CREATE TABLE bans (
  player INTEGER PRIMARY KEY REFERENCES players (id),
  created INTEGER NOT NULL);
CREATE TABLE run_replays (
  replay_key TEXT PRIMARY KEY REFERENCES runs (replay_key),
  replay BLOB NOT NULL,
  created INTEGER NOT NULL);
CREATE INDEX run_replays_by_created ON run_replays (created);
CREATE INDEX runs_by_player ON runs (player, created);
CREATE INDEX bests_by_player ON bests (player);
)sql",
    // Accounts that outlive a device: several devices per player, transfer codes, chosen names unique
    // ignoring case (names already shared by several players, or not plain ASCII, keep no key).
    R"sql(
CREATE TABLE devices (
  device_hash TEXT PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES players (id),
  created INTEGER NOT NULL);
CREATE INDEX devices_by_player ON devices (player);
INSERT INTO devices (device_hash, player, created) SELECT device_hash, id, created FROM players;
ALTER TABLE tokens ADD COLUMN device_hash TEXT;
CREATE TABLE transfer_codes (
  player INTEGER PRIMARY KEY REFERENCES players (id),
  code_hash TEXT NOT NULL UNIQUE,
  expires INTEGER NOT NULL);
ALTER TABLE players ADD COLUMN name_key TEXT;
UPDATE players SET name_key = lower(name) WHERE name NOT GLOB '*[^ -~]*'
  AND NOT name GLOB 'Frog [0-9][0-9][0-9][0-9]'
  AND lower(name) IN (SELECT lower(name) FROM players GROUP BY lower(name) HAVING count(*) = 1);
CREATE UNIQUE INDEX players_by_name_key ON players (name_key);
)sql",
    // Server-issued games, the daily game, refused replays, and runs that rank or not.
    R"sql(
CREATE TABLE tickets (
  id TEXT PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES players (id),
  seed INTEGER NOT NULL,
  documents_hash TEXT NOT NULL,
  issued INTEGER NOT NULL,
  daily TEXT,
  ranked_daily INTEGER NOT NULL DEFAULT 0,
  run_key TEXT,
  voided INTEGER NOT NULL DEFAULT 0);
CREATE INDEX tickets_unused ON tickets (player, issued) WHERE run_key IS NULL AND voided = 0;
CREATE UNIQUE INDEX tickets_ranked_daily ON tickets (player, daily) WHERE ranked_daily = 1;
CREATE TABLE daily_games (
  day TEXT PRIMARY KEY,
  seed INTEGER NOT NULL,
  documents_hash TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE refused_replays (
  hash TEXT PRIMARY KEY,
  player INTEGER NOT NULL REFERENCES players (id),
  created INTEGER NOT NULL);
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
  player INTEGER NOT NULL REFERENCES players (id),
  upload_hash TEXT NOT NULL UNIQUE,
  game_key TEXT UNIQUE,
  replay BLOB,
  priority INTEGER NOT NULL,
  ticks INTEGER NOT NULL,
  queued INTEGER NOT NULL,
  lease_until INTEGER NOT NULL DEFAULT 0,
  attempts INTEGER NOT NULL DEFAULT 0,
  done INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0,
  answer TEXT NOT NULL DEFAULT '');
CREATE INDEX uploads_waiting ON uploads (priority, queued) WHERE done = 0;
CREATE INDEX uploads_by_player ON uploads (player, queued);
CREATE INDEX uploads_answered ON uploads (done) WHERE done > 0;
)sql",
    // Tokens expire when unused for a while (the ones there count as used at the upgrade), and the health
    // check writes a row, so a database that takes no writes is reported.
    R"sql(
ALTER TABLE tokens ADD COLUMN last_used INTEGER NOT NULL DEFAULT 0;
UPDATE tokens SET last_used = CAST(strftime('%s', 'now') AS INTEGER) * 1000;
CREATE TABLE health (id INTEGER PRIMARY KEY, checked INTEGER NOT NULL);
)sql",
    // The API server processes serving from the database, each seen lately: they share the limits out.
    R"sql(
CREATE TABLE server_processes (
  id TEXT PRIMARY KEY,
  seen INTEGER NOT NULL);
)sql",
    // The gift the server granted with a ticket: the steps its game may start with beyond the starting ones.
    R"sql(
ALTER TABLE tickets ADD COLUMN gift INTEGER NOT NULL DEFAULT 0;
CREATE INDEX tickets_gifts ON tickets (player, issued) WHERE gift > 0;
)sql",
    // Ranks are counted from count tables kept by triggers in the same transaction as the bests: players
    // per bucket of the best's value (level L holds value >> 4L, sixteen levels covering every 64-bit value),
    // and within one value per bucket of the best's time. A rank sums at most 15 sibling buckets a level
    // instead of counting every player ahead. Every change is an upsert by the whole key (a lookup whatever
    // the planner's statistics); a bucket that falls to no players stays (a recomputation clears them).
    R"sql(
CREATE TABLE rank_levels (level INTEGER PRIMARY KEY);
INSERT INTO rank_levels (level) VALUES (0), (1), (2), (3), (4), (5), (6), (7), (8), (9), (10), (11), (12), (13), (14), (15);
CREATE TABLE best_counts (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  level INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  players INTEGER NOT NULL,
  PRIMARY KEY (board, period, level, bucket)) WITHOUT ROWID;
CREATE TABLE tie_counts (
  board TEXT NOT NULL,
  period TEXT NOT NULL,
  value INTEGER NOT NULL,
  level INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  players INTEGER NOT NULL,
  PRIMARY KEY (board, period, value, level, bucket)) WITHOUT ROWID;
INSERT INTO best_counts (board, period, level, bucket, players)
  SELECT b.board, b.period, l.level, b.value >> (4 * l.level), count(*) FROM bests b, rank_levels l
  GROUP BY 1, 2, 3, 4;
INSERT INTO tie_counts (board, period, value, level, bucket, players)
  SELECT b.board, b.period, b.value, l.level, b.time >> (4 * l.level), count(*) FROM bests b, rank_levels l
  GROUP BY 1, 2, 3, 4, 5;
CREATE TRIGGER bests_counted_in AFTER INSERT ON bests BEGIN
  INSERT INTO best_counts (board, period, level, bucket, players)
    SELECT NEW.board, NEW.period, level, NEW.value >> (4 * level), 1 FROM rank_levels WHERE true
    ON CONFLICT (board, period, level, bucket) DO UPDATE SET players = players + excluded.players;
  INSERT INTO tie_counts (board, period, value, level, bucket, players)
    SELECT NEW.board, NEW.period, NEW.value, level, NEW.time >> (4 * level), 1 FROM rank_levels
    WHERE true
    ON CONFLICT (board, period, value, level, bucket) DO UPDATE SET players = players + excluded.players;
END;
CREATE TRIGGER bests_counted_out AFTER DELETE ON bests BEGIN
  INSERT INTO best_counts (board, period, level, bucket, players)
    SELECT OLD.board, OLD.period, level, OLD.value >> (4 * level), -1 FROM rank_levels WHERE true
    ON CONFLICT (board, period, level, bucket) DO UPDATE SET players = players + excluded.players;
  INSERT INTO tie_counts (board, period, value, level, bucket, players)
    SELECT OLD.board, OLD.period, OLD.value, level, OLD.time >> (4 * level), -1 FROM rank_levels
    WHERE true
    ON CONFLICT (board, period, value, level, bucket) DO UPDATE SET players = players + excluded.players;
END;
CREATE TRIGGER bests_counted_moved AFTER UPDATE OF value, time ON bests BEGIN
  INSERT INTO best_counts (board, period, level, bucket, players)
    SELECT OLD.board, OLD.period, level, OLD.value >> (4 * level), -1 FROM rank_levels WHERE OLD.value >> (4 * level) <> NEW.value >> (4 * level)
    ON CONFLICT (board, period, level, bucket) DO UPDATE SET players = players + excluded.players;
  INSERT INTO best_counts (board, period, level, bucket, players)
    SELECT NEW.board, NEW.period, level, NEW.value >> (4 * level), 1 FROM rank_levels WHERE OLD.value >> (4 * level) <> NEW.value >> (4 * level)
    ON CONFLICT (board, period, level, bucket) DO UPDATE SET players = players + excluded.players;
  INSERT INTO tie_counts (board, period, value, level, bucket, players)
    SELECT OLD.board, OLD.period, OLD.value, level, OLD.time >> (4 * level), -1 FROM rank_levels
    WHERE OLD.value <> NEW.value OR OLD.time >> (4 * level) <> NEW.time >> (4 * level)
    ON CONFLICT (board, period, value, level, bucket) DO UPDATE SET players = players + excluded.players;
  INSERT INTO tie_counts (board, period, value, level, bucket, players)
    SELECT NEW.board, NEW.period, NEW.value, level, NEW.time >> (4 * level), 1 FROM rank_levels
    WHERE OLD.value <> NEW.value OR OLD.time >> (4 * level) <> NEW.time >> (4 * level)
    ON CONFLICT (board, period, value, level, bucket) DO UPDATE SET players = players + excluded.players;
END;
)sql",
    // The counts behind the limits that hold for all API servers together: a token bucket per key (its level
    // at `updated`, seconds) and the events counted over a window (new players of an address).
    R"sql(
CREATE TABLE limit_buckets (
  key TEXT PRIMARY KEY,
  level REAL NOT NULL,
  updated REAL NOT NULL,
  rate REAL NOT NULL,
  burst REAL NOT NULL) WITHOUT ROWID;
CREATE TABLE limit_events (
  key TEXT NOT NULL,
  at INTEGER NOT NULL,
  forgotten INTEGER NOT NULL);
CREATE INDEX limit_events_by_key ON limit_events (key, at);
CREATE INDEX limit_events_forgotten ON limit_events (forgotten);
)sql",
    // Nothing here: at this version PostgreSQL's count trigger changed (both engines keep one numbering).
    "SELECT 1",
};

constexpr const char* FindPlayer =
    "SELECT p.id, p.name FROM devices d JOIN players p ON p.id = d.player WHERE d.device_hash = ?1";
constexpr const char* CreatePlayer =
    "INSERT INTO players (device_hash, name, created) VALUES (?1, ?2, ?3) RETURNING id";
constexpr const char* RenamePlayer = "UPDATE players SET name = ?2 WHERE id = ?1";
constexpr const char* AddDevice = "INSERT INTO devices (device_hash, player, created) VALUES (?1, ?2, ?3)";
constexpr const char* AddToken =
    "INSERT INTO tokens (token_hash, player, created, device_hash, last_used) VALUES (?1, ?2, ?3, ?4, ?3)";
constexpr const char* PruneTokens = "DELETE FROM tokens WHERE player = ?1 AND id NOT IN "
                                    "(SELECT id FROM tokens WHERE player = ?1 ORDER BY id DESC LIMIT ?2)";
constexpr const char* PlayerOfToken =
    "SELECT player, last_used FROM tokens WHERE token_hash = ?1 AND player NOT IN (SELECT player FROM bans)";
constexpr const char* FirstPlayerCreated = "SELECT min(created) FROM players HAVING count(*) > 0";
constexpr const char* TouchToken = "UPDATE tokens SET last_used = ?2 WHERE token_hash = ?1";
constexpr const char* DropToken = "DELETE FROM tokens WHERE token_hash = ?1";
constexpr const char* CheckWrites = "INSERT INTO health (id, checked) VALUES (1, ?1) "
                                    "ON CONFLICT (id) DO UPDATE SET checked = excluded.checked";

constexpr const char* LoadSave =
    "SELECT version, bytes, played_minutes, modified FROM saves WHERE player = ?1 AND name = ?2";
constexpr const char* StoreSave =
    "INSERT INTO saves (player, name, version, bytes, played_minutes, modified) VALUES (?1, ?2, 1, ?3, ?4, ?5) "
    "ON CONFLICT (player, name) DO UPDATE SET version = saves.version + 1, bytes = excluded.bytes, "
    "played_minutes = excluded.played_minutes, modified = excluded.modified RETURNING version";

constexpr const char* RememberDocuments =
    "INSERT INTO documents (hash, documents, first_served) VALUES (?1, ?2, ?3) ON CONFLICT (hash) DO NOTHING";
constexpr const char* KnowsDocuments = "SELECT 1 FROM documents WHERE hash = ?1";

constexpr const char* HasRun = "SELECT 1 FROM runs WHERE replay_key = ?1";
constexpr const char* RunOwner = "SELECT player FROM runs WHERE replay_key = ?1";
constexpr const char* UploadOwner = "SELECT player FROM runs WHERE upload_hash = ?1";
constexpr const char* AddRun =
    "INSERT INTO runs (replay_key, player, documents_hash, score, level, ticks, created, ticket, ranked, upload_hash) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, nullif(?8, ''), ?9, nullif(?10, '')) ON CONFLICT (replay_key) DO NOTHING";
// A ticket is used once: the update changes nothing when a run already used it.
constexpr const char* UseTicket = "UPDATE tickets SET run_key = ?2 WHERE id = ?1 AND run_key IS NULL";
// A run that extends the one that used its ticket takes the ticket over, once; the earlier run ranks no more.
constexpr const char* ExtendTicket = "UPDATE tickets SET run_key = ?2 WHERE id = ?1 AND run_key = ?3";
constexpr const char* UnrankRun = "UPDATE runs SET ranked = 0 WHERE replay_key = ?1";
// A player's best is the highest value, reached first: it only rises, and an equal value keeps the earlier
// time whatever order two runs commit in, so the bests are the same as recomputing them from the runs.
constexpr const char* RaiseBest =
    "INSERT INTO bests (board, period, player, value, time) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (board, period, player) DO UPDATE SET value = excluded.value, time = excluded.time "
    "WHERE excluded.value > bests.value OR (excluded.value = bests.value AND excluded.time < bests.time)";

// Boards order by value (highest first), then time (earliest first), then player id. A page walks one
// range of bests_by_rank: a page around a player reads a few rows on either side of it; a rank is summed
// from the count tables.
constexpr const char* BestOf = "SELECT value, time FROM bests WHERE board = ?1 AND period = ?2 AND player = ?3";
constexpr const char* StandingOf = "SELECT b.value, b.time, p.name FROM bests b JOIN players p ON p.id = b.player "
                                   "WHERE b.board = ?1 AND b.period = ?2 AND b.player = ?3";
// A rank: the players of a higher value (the sibling buckets above the value's, at every level of
// best_counts), of the same value and an earlier time (the sibling buckets below at every level of
// tie_counts), and of the same value and time and a lower id, plus one. The top level (value >> 60) has
// no parent: its buckets run from -8 to 7.
constexpr const char* RankOf =
    "SELECT 1 + (SELECT coalesce(sum(c.players), 0) FROM rank_levels l CROSS JOIN best_counts c ON c.board = ?1 AND "
    "c.period = ?2 AND c.level = l.level AND c.bucket > ?3 >> (4 * l.level) AND c.bucket <= CASE WHEN l.level = 15 "
    "THEN 7 ELSE (?3 >> (4 * l.level)) | 15 END) + "
    "(SELECT coalesce(sum(c.players), 0) FROM rank_levels l CROSS JOIN tie_counts c ON c.board = ?1 AND c.period = ?2 "
    "AND c.value = ?3 AND c.level = l.level AND c.bucket < ?4 >> (4 * l.level) AND c.bucket >= CASE WHEN l.level = 15 "
    "THEN -8 ELSE (?4 >> (4 * l.level)) & ~15 END) + "
    "(SELECT count(*) FROM bests WHERE board = ?1 AND period = ?2 AND value = ?3 AND time = ?4 AND player < ?5)";
// The count tables made again from the bests (after a recomputation replaced them all).
constexpr const char* ClearBestCounts = "DELETE FROM best_counts";
constexpr const char* ClearTieCounts = "DELETE FROM tie_counts";
constexpr const char* FillBestCounts =
    "INSERT INTO best_counts (board, period, level, bucket, players) SELECT b.board, b.period, l.level, "
    "b.value >> (4 * l.level), count(*) FROM bests b, rank_levels l GROUP BY 1, 2, 3, 4";
constexpr const char* FillTieCounts =
    "INSERT INTO tie_counts (board, period, value, level, bucket, players) SELECT b.board, b.period, b.value, "
    "l.level, b.time >> (4 * l.level), count(*) FROM bests b, rank_levels l GROUP BY 1, 2, 3, 4, 5";
constexpr const char* BoardPage =
    "SELECT b.player, p.name, b.value, b.time FROM bests b JOIN players p ON p.id = b.player "
    "WHERE b.board = ?1 AND b.period = ?2 ORDER BY b.value DESC, b.time, b.player LIMIT ?3";
// Up to the limit's players just ahead of a standing (value, time, player), nearest first.
constexpr const char* BoardAhead =
    "SELECT u.player, p.name, u.value, u.time FROM ("
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = ?1 AND period = ?2 AND value = ?3 AND (time, "
    "player) < (?4, ?5) "
    "ORDER BY time DESC, player DESC LIMIT ?6) AS tied UNION ALL "
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = ?1 AND period = ?2 AND value > ?3 "
    "ORDER BY value, time DESC, player DESC LIMIT ?6) AS higher) AS u JOIN players p ON p.id = u.player "
    "ORDER BY u.value, u.time DESC, u.player DESC LIMIT ?6";
// Up to the limit's players from a standing (value, time, player) on, that one first.
constexpr const char* BoardFrom =
    "SELECT u.player, p.name, u.value, u.time FROM ("
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = ?1 AND period = ?2 AND value = ?3 AND (time, "
    "player) >= (?4, ?5) "
    "ORDER BY time, player LIMIT ?6) AS tied UNION ALL "
    "SELECT * FROM (SELECT player, value, time FROM bests WHERE board = ?1 AND period = ?2 AND value < ?3 "
    "ORDER BY value DESC, time, player LIMIT ?6) AS lower) AS u JOIN players p ON p.id = u.player "
    "ORDER BY u.value DESC, u.time, u.player LIMIT ?6";
constexpr const char* ScanBests =
    "SELECT player, value, time FROM bests WHERE board = ?1 AND period = ?2 AND player > ?3 "
    "ORDER BY player LIMIT ?4";
constexpr const char* NamesOf = "SELECT id, name FROM players WHERE id IN (SELECT value FROM json_each(?1))";

// Bans, kept replays, quotas and the operator's commands.
constexpr const char* IsBanned = "SELECT 1 FROM bans WHERE player = ?1";
constexpr const char* IsBannedToken =
    "SELECT 1 FROM tokens t JOIN bans b ON b.player = t.player WHERE t.token_hash = ?1";
// Saves hold base64: three decoded bytes for every four characters (padding counted as bytes).
constexpr const char* SavesOf =
    "SELECT count(*), coalesce(sum(length(bytes) / 4 * 3), 0) FROM saves WHERE player = ?1 AND name <> ?2";
constexpr const char* KeptReplayOf = "SELECT replay FROM run_replays WHERE replay_key = ?1";
constexpr const char* KeepReplay = "INSERT INTO run_replays (replay_key, replay, created) VALUES (?1, ?2, ?3) "
                                   "ON CONFLICT (replay_key) DO NOTHING";
// A run holds a best when a board's best of its player has the run's value and time.
constexpr const char* DropReplays =
    "DELETE FROM run_replays WHERE created < ?1 AND replay_key IN (SELECT r.replay_key FROM runs r WHERE "
    "r.created < ?1 AND NOT EXISTS (SELECT 1 FROM bests b WHERE b.player = r.player AND b.time = r.created AND "
    "((b.board IN ('score', 'daily') AND b.value = r.score) OR (b.board = 'level' AND b.value = r.level))))";
constexpr const char* Players = "SELECT p.id, p.name, p.created, p.id IN (SELECT player FROM bans) FROM players p "
                                "WHERE instr(lower(p.name), lower(?1)) > 0 ORDER BY p.id LIMIT ?2";
constexpr const char* Player =
    "SELECT p.id, p.name, p.created, p.id IN (SELECT player FROM bans) FROM players p WHERE p.id = ?1";
constexpr const char* PlayerRuns =
    "SELECT r.replay_key, r.player, r.score, r.level, r.ticks, r.created, coalesce(length(k.replay), 0) "
    "FROM runs r LEFT JOIN run_replays k ON k.replay_key = r.replay_key WHERE r.player = ?1 "
    "ORDER BY r.created, r.replay_key";
constexpr const char* PlayerBests =
    "SELECT board, period, value, time FROM bests WHERE player = ?1 ORDER BY board, period";
constexpr const char* PlayerSaves =
    "SELECT name, version, length(bytes) / 4 * 3, modified FROM saves WHERE player = ?1 ORDER BY name";
constexpr const char* Ban = "INSERT INTO bans (player, created) VALUES (?1, ?2) ON CONFLICT (player) DO NOTHING";
constexpr const char* Unban = "DELETE FROM bans WHERE player = ?1";
constexpr const char* RevokeTokens = "DELETE FROM tokens WHERE player = ?1";
constexpr const char* ClearBestsOf = "DELETE FROM bests WHERE player = ?1";
constexpr const char* ClearBests = "DELETE FROM bests";
constexpr const char* DeleteReplay = "DELETE FROM run_replays WHERE replay_key = ?1";
constexpr const char* DeleteRun = "DELETE FROM runs WHERE replay_key = ?1";
// A player's runs in the order they were accepted, to raise the bests again as they rose.
// Only runs that ranked; each counts on the day its ticket was issued, a daily game's on its own board.
constexpr const char* RunsOf =
    "SELECT r.score, r.level, r.created, coalesce(t.issued, r.created), coalesce(t.daily, '') FROM runs r "
    "LEFT JOIN tickets t ON t.id = r.ticket WHERE r.player = ?1 AND r.ranked = 1 ORDER BY r.created, r.replay_key";
constexpr const char* RankedPlayers =
    "SELECT DISTINCT player FROM runs WHERE player NOT IN (SELECT player FROM bans) ORDER BY player";
constexpr const char* Replays =
    "SELECT r.replay_key, r.player, r.score, r.level, r.ticks, r.created, length(k.replay), k.replay "
    "FROM run_replays k JOIN runs r ON r.replay_key = k.replay_key WHERE r.created >= ?1 AND k.replay_key > ?2 "
    "ORDER BY k.replay_key LIMIT ?3";
// devices, transfer codes and names
constexpr const char* PlayerName = "SELECT name FROM players WHERE id = ?1";
constexpr const char* KnowsDevice = "SELECT 1 FROM devices WHERE device_hash = ?1";
constexpr const char* SetTransferCode =
    "INSERT INTO transfer_codes (player, code_hash, expires) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (player) DO UPDATE SET code_hash = excluded.code_hash, expires = excluded.expires";
constexpr const char* TakeTransferCode =
    "DELETE FROM transfer_codes WHERE code_hash = ?1 AND expires > ?2 RETURNING player";
constexpr const char* DropExpiredCodes = "DELETE FROM transfer_codes WHERE expires <= ?1";
// The device leaves the player it signed in as: its tokens go, and a player row that named it as its first
// device names a placeholder no key hashes to, so the key can be that of another player.
constexpr const char* DropDevice = "DELETE FROM devices WHERE device_hash = ?1";
constexpr const char* DropDeviceTokens = "DELETE FROM tokens WHERE device_hash = ?1";
constexpr const char* UnnameDevice = "UPDATE players SET device_hash = 'moved:' || id WHERE device_hash = ?1";
constexpr const char* DropOtherDevices = "DELETE FROM devices WHERE player = ?1 AND device_hash <> ?2";
constexpr const char* DropPlayerTokens = "DELETE FROM tokens WHERE player = ?1";
constexpr const char* NameDevice = "UPDATE players SET device_hash = ?2 WHERE id = ?1";
constexpr const char* NameHolder =
    "SELECT id FROM players WHERE (name_key = ?1 OR lookalike_key = ?2) AND id <> ?3 LIMIT 1";
constexpr const char* SetName = "UPDATE players SET name = ?2, name_key = ?3, lookalike_key = ?4 WHERE id = ?1";
constexpr const char* NamesWithoutLookalikeKey =
    "SELECT id, name FROM players WHERE name_key IS NOT NULL AND lookalike_key IS NULL";
constexpr const char* SetLookalikeKey = "UPDATE players SET lookalike_key = ?2 WHERE id = ?1";
constexpr const char* ForceName = "UPDATE players SET name = ?2, name_key = NULL, lookalike_key = NULL WHERE id = ?1";

// server-issued games
constexpr const char* HasRankedDaily = "SELECT 1 FROM tickets WHERE player = ?1 AND daily = ?2 AND ranked_daily = 1";
// The player's ranked attempt at a day's daily game, when it was issued and no run used it yet.
constexpr const char* UnusedRankedDaily = "SELECT id, seed, documents_hash, issued FROM tickets WHERE player = ?1 "
                                          "AND daily = ?2 AND ranked_daily = 1 AND run_key IS NULL";
constexpr const char* AddTicket = "INSERT INTO tickets (id, player, seed, documents_hash, issued, daily, ranked_daily) "
                                  "VALUES (?1, ?2, ?3, ?4, ?5, nullif(?6, ''), ?7)";
// Beyond the newest `?2` unused tickets of a player, older unused ones are voided (a ranked daily attempt is
// never voided): a player cannot hold many seeds at once and send only the luckiest game.
constexpr const char* UnusedTicketsSince = "SELECT count(*) FROM tickets WHERE player = ?1 AND issued > ?2 "
                                           "AND run_key IS NULL AND daily IS NULL";
constexpr const char* VoidTicket = "UPDATE tickets SET voided = 1 WHERE id = ?1";
constexpr const char* VoidOldTickets =
    "UPDATE tickets SET voided = 1 WHERE player = ?1 AND run_key IS NULL AND voided = 0 AND ranked_daily = 0 "
    "AND rowid NOT IN (SELECT rowid FROM tickets WHERE player = ?1 AND run_key IS NULL AND voided = 0 "
    "AND ranked_daily = 0 ORDER BY issued DESC, rowid DESC LIMIT ?2)";
constexpr const char* FindTicket =
    "SELECT player, seed, documents_hash, issued, coalesce(daily, ''), ranked_daily, run_key IS NOT NULL, voided, "
    "coalesce(run_key, ''), gift FROM tickets WHERE id = ?1";
constexpr const char* LastGift = "SELECT max(issued) FROM tickets WHERE player = ?1 AND gift > 0 HAVING count(*) > 0";
constexpr const char* SetGift = "UPDATE tickets SET gift = ?2 WHERE id = ?1";
constexpr const char* AddDailyGame = "INSERT INTO daily_games (day, seed, documents_hash, created) "
                                     "VALUES (?1, ?2, ?3, ?4) ON CONFLICT (day) DO NOTHING";
constexpr const char* FindDailyGame = "SELECT seed, documents_hash FROM daily_games WHERE day = ?1";

// refused replays
constexpr const char* RememberRefused =
    "INSERT INTO refused_replays (hash, player, created) VALUES (?1, ?2, ?3) ON CONFLICT (hash) DO NOTHING";
constexpr const char* WasRefused = "SELECT 1 FROM refused_replays WHERE hash = ?1";
constexpr const char* RefusalsSince =
    "SELECT count(*), coalesce(max(created), 0) FROM refused_replays WHERE player = ?1 AND created >= ?2";

// the verification queue
constexpr const char* GameOwner = "SELECT player FROM runs WHERE replay_key = ?1 "
                                  "UNION ALL SELECT player FROM uploads WHERE game_key = ?1 LIMIT 1";
constexpr const char* UploadOfText =
    "SELECT id, player, upload_hash, coalesce(game_key, ''), priority, ticks, queued, attempts, done, "
    "lease_until, status, answer FROM uploads WHERE upload_hash = ?1";
constexpr const char* FindUpload =
    "SELECT id, player, upload_hash, coalesce(game_key, ''), priority, ticks, queued, attempts, done, "
    "lease_until, status, answer FROM uploads WHERE id = ?1";
constexpr const char* LoadOfQueue = "SELECT (SELECT count(*) FROM uploads WHERE done = 0 AND priority <= ?3), "
                                    "(SELECT coalesce(sum(ticks), 0) FROM uploads WHERE player = ?1 AND queued > ?2)";
// Any text or game already there (a unique upload_hash or game_key) leaves the queue as it was.
constexpr const char* QueueUpload =
    "INSERT INTO uploads (id, player, upload_hash, game_key, replay, priority, ticks, queued) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) ON CONFLICT DO NOTHING";
// The oldest upload of the lowest priority whose lease (if any) ran out, of a player with none taken.
constexpr const char* TakeUpload =
    "UPDATE uploads SET lease_until = ?1 + ?2, attempts = attempts + 1 WHERE id = ("
    "SELECT u.id FROM uploads u WHERE u.done = 0 AND u.lease_until <= ?1 AND u.priority <= ?3 AND NOT EXISTS "
    "(SELECT 1 FROM uploads o WHERE o.player = u.player AND o.done = 0 AND o.lease_until > ?1) "
    "ORDER BY u.priority, u.queued LIMIT 1) RETURNING id, player, upload_hash, coalesce(game_key, ''), priority, "
    "ticks, queued, attempts, done, lease_until, status, answer, replay";
// Whether anything waits for a worker: an idle worker's look costs a read, not a write (and its fsync).
constexpr const char* AnyUploadWaiting =
    "SELECT 1 FROM uploads WHERE done = 0 AND lease_until <= ?1 AND priority <= ?2 LIMIT 1";
constexpr const char* FinishUpload = "UPDATE uploads SET done = ?2, status = ?3, answer = ?4, game_key = NULL, "
                                     "replay = NULL WHERE id = ?1 AND done = 0";
constexpr const char* DropUploads = "DELETE FROM uploads WHERE done > 0 AND done < ?1";

// server processes
constexpr const char* SeeProcess = "INSERT INTO server_processes (id, seen) VALUES (?1, ?2) "
                                   "ON CONFLICT (id) DO UPDATE SET seen = excluded.seen";
constexpr const char* ForgetProcesses = "DELETE FROM server_processes WHERE seen < ?1";
constexpr const char* CountProcesses = "SELECT count(*) FROM server_processes WHERE seen >= ?1";

// The shared limits: a take inserts a full bucket less what was taken, or refills the kept one to now and
// takes from it (excluded.burst - excluded.level is what was taken).
constexpr const char* TakeFromBucket =
    "INSERT INTO limit_buckets AS b (key, level, updated, rate, burst) VALUES (?1, ?4 - ?2, ?5, ?3, ?4) "
    "ON CONFLICT (key) DO UPDATE SET level = min(excluded.burst, b.level + max(0, excluded.updated - b.updated) "
    "* excluded.rate) - (excluded.burst - excluded.level), updated = max(b.updated, excluded.updated), "
    "rate = excluded.rate, burst = excluded.burst RETURNING level";
constexpr const char* LimitEvents = "SELECT at FROM limit_events WHERE key = ?1 AND at > ?2 ORDER BY at DESC LIMIT ?3";
constexpr const char* AddLimitEvent = "INSERT INTO limit_events (key, at, forgotten) VALUES (?1, ?2, ?3)";
constexpr const char* ForgetFullBuckets =
    "DELETE FROM limit_buckets WHERE level + max(0, ?1 - updated) * rate >= burst";
constexpr const char* ForgetLimitEvents = "DELETE FROM limit_events WHERE forgotten < ?1";

} // namespace pondle::server::sqlite_sql
