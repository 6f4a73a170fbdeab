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
};

constexpr const char* FindPlayer = "SELECT id, name FROM players WHERE device_hash = ?1";
constexpr const char* CreatePlayer =
    "INSERT INTO players (device_hash, name, created) VALUES (?1, ?2, ?3) RETURNING id";
constexpr const char* RenamePlayer = "UPDATE players SET name = ?2 WHERE id = ?1";
constexpr const char* AddToken = "INSERT INTO tokens (token_hash, player, created) VALUES (?1, ?2, ?3)";
constexpr const char* PruneTokens = "DELETE FROM tokens WHERE player = ?1 AND id NOT IN "
                                    "(SELECT id FROM tokens WHERE player = ?1 ORDER BY id DESC LIMIT ?2)";
constexpr const char* PlayerOfToken = "SELECT player FROM tokens WHERE token_hash = ?1";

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
constexpr const char* AddRun = "INSERT INTO runs (replay_key, player, documents_hash, score, level, ticks, created) "
                               "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT (replay_key) DO NOTHING";
// A player's best only rises; an equal value keeps the earlier time, which ranks first among equals.
constexpr const char* RaiseBest =
    "INSERT INTO bests (board, period, player, value, time) VALUES (?1, ?2, ?3, ?4, ?5) "
    "ON CONFLICT (board, period, player) DO UPDATE SET value = excluded.value, time = excluded.time "
    "WHERE excluded.value > bests.value";

// Boards order by value (highest first), then time (earliest first), then player id.
constexpr const char* BestOf = "SELECT value, time FROM bests WHERE board = ?1 AND period = ?2 AND player = ?3";
constexpr const char* RankOf = "SELECT count(*) + 1 FROM bests WHERE board = ?1 AND period = ?2 AND "
                               "(value > ?3 OR (value = ?3 AND (time < ?4 OR (time = ?4 AND player < ?5))))";
constexpr const char* BoardPage =
    "SELECT b.player, p.name, b.value, b.time FROM bests b JOIN players p ON p.id = b.player "
    "WHERE b.board = ?1 AND b.period = ?2 ORDER BY b.value DESC, b.time, b.player LIMIT ?3 OFFSET ?4";
constexpr const char* PlayerName = "SELECT name FROM players WHERE id = ?1";

} // namespace pondle::server::sqlite_sql
