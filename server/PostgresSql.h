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
};

// A new device inserts; a known one (perhaps inserted by another server a moment ago) is found by the update.
constexpr const char* CreatePlayer = "INSERT INTO players (device_hash, name, created) VALUES ($1, $2, $3::bigint) "
                                     "ON CONFLICT (device_hash) DO NOTHING RETURNING id, name";
constexpr const char* FindPlayer = "UPDATE players SET name = coalesce($2::text, name) WHERE device_hash = $1 "
                                   "RETURNING id, name";
constexpr const char* AddToken = "INSERT INTO tokens (token_hash, player, created) VALUES ($1, $2::bigint, $3::bigint)";
constexpr const char* PruneTokens =
    "DELETE FROM tokens WHERE player = $1::bigint AND id NOT IN "
    "(SELECT id FROM tokens WHERE player = $1::bigint ORDER BY id DESC LIMIT $2::bigint)";
constexpr const char* PlayerOfToken = "SELECT player FROM tokens WHERE token_hash = $1";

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
constexpr const char* AddRun = "INSERT INTO runs (replay_key, player, documents_hash, score, level, ticks, created) "
                               "VALUES ($1, $2::bigint, $3, $4::bigint, $5::bigint, $6::bigint, $7::bigint) "
                               "ON CONFLICT (replay_key) DO NOTHING RETURNING 1";
// A player's best only rises (the row is locked by the upsert, so two servers cannot both lower it);
// an equal value keeps the earlier time, which ranks first among equals.
constexpr const char* RaiseBest =
    "INSERT INTO bests (board, period, player, value, time) VALUES ($1, $2, $3::bigint, $4::bigint, $5::bigint) "
    "ON CONFLICT (board, period, player) DO UPDATE SET value = excluded.value, time = excluded.time "
    "WHERE excluded.value > bests.value";

// Boards order by value (highest first), then time (earliest first), then player id.
constexpr const char* BestOf = "SELECT value, time FROM bests WHERE board = $1 AND period = $2 AND player = $3::bigint";
constexpr const char* RankOf = "SELECT count(*) + 1 FROM bests WHERE board = $1 AND period = $2 AND "
                               "(value > $3::bigint OR (value = $3::bigint AND (time < $4::bigint OR (time = "
                               "$4::bigint AND player < $5::bigint))))";
constexpr const char* BoardPage =
    "SELECT b.player, p.name, b.value, b.time FROM bests b JOIN players p ON p.id = b.player "
    "WHERE b.board = $1 AND b.period = $2 ORDER BY b.value DESC, b.time, b.player LIMIT $3::bigint OFFSET $4::bigint";
constexpr const char* PlayerName = "SELECT name FROM players WHERE id = $1::bigint";

} // namespace pondle::server::postgres_sql
