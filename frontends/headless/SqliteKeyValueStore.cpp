/*
 * Keeps string keys and byte values in one SQLite table, on disk or in memory. Opening does the
 * heavy work: a damaged file is salvaged and moved aside before a new one is opened, and rows of
 * an older table layout are turned into entries through the device model's import, which writes
 * back through this store. After that, reads and writes are single-key operations, and a failed
 * one is logged with SQLite's message rather than thrown.
 */
#include "headless/SqliteKeyValueStore.h"
#include "headless/SqlStatement.h"
#include "online/DeviceGameServices.h"
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>

namespace pondle::headless {

namespace {

// The primary key allows one row per key, which is why Set deletes the old row before inserting.
// The digest is computed from the value on each write.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS entries (
  key TEXT PRIMARY KEY,
  value BLOB NOT NULL,
  digest INTEGER NOT NULL);
)sql";

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The earlier layout's rows as the device model takes them.
online::DeviceGameServices::Imported ToImported(const StoreRepair::Salvage& rows) {
  online::DeviceGameServices::Imported data;
  if (rows.profile) data.profile = {rows.profile->name, rows.profile->created};
  for (const auto& s : rows.saves) data.saves.push_back({s.name, s.version, {s.bytes, s.modified, s.playedMs}});
  std::vector<StoreRepair::ScoreRow> scores = rows.scores;
  // Scores are grouped in id order, and boards in the order of their first score: ids 3 (board B),
  // 1 (A) and 2 (B) give A with 1, then B with 2 and 3.
  std::stable_sort(scores.begin(), scores.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  for (const auto& s : scores) {
    auto board = std::find_if(data.reports.begin(), data.reports.end(), [&](const auto& b) { return b.id == s.board; });
    // insert returns the new element's position, which stays usable even if the vector had to
    // reallocate.
    if (board == data.reports.end()) board = data.reports.insert(data.reports.end(), {s.board, {}});
    board->scores.push_back({s.score, s.time});
  }
  return data;
}

} // namespace

SqliteKeyValueStore::SqliteKeyValueStore(const std::string& path, platform::Clock& clock, platform::Log& log)
    : path_(path), log_(log) {
  std::string file = path.empty() ? ":memory:" : path;
  // A damaged store is kept aside and rebuilt from what still reads, so that a damaged page neither hides
  // the player's record nor leaves every later launch to trip over the same damage.
  std::string damage = path.empty() ? std::string() : StoreRepair::Damage(path);
  StoreRepair::Salvage salvage;
  std::string repair;
  if (!damage.empty()) {
    // Must come before the rename, while the damaged file is still found at this path.
    salvage = StoreRepair::Recover(path);
    std::string aside = StoreRepair::AsideName(path, clock.NowTicks());
    std::error_code ec;
    // The damaged file has to be gone from the path before sqlite3_open, which would otherwise
    // open it again instead of creating a new one.
    std::filesystem::rename(path, aside, ec);
    if (!ec && std::filesystem::exists(path + "-journal")) {
      // The journal belongs to the damaged file: left behind, it would be played into the new one.
      std::error_code journal;
      std::filesystem::rename(path + "-journal", aside + "-journal", journal);
      if (journal) std::filesystem::remove(path + "-journal", journal);
    }
    if (ec) {
      repair = "cannot keep it aside (" + ec.message() + "), so this run keeps the rebuilt store in memory";
      file = ":memory:";
    } else {
      repair = "kept it as " + aside;
    }
    repair += salvage.Empty() ? "; nothing in it still reads, so the store starts empty"
                              : " and rebuilt the store from what still reads: " + salvage.Describe();
    repair = "game services: the store " + path + " is damaged (" + damage + "); " + repair;
  }
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
    log_.Error("game services: cannot open " + file + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory") +
               "; keeping the store in memory");
    // SQLite usually hands out a handle even when opening fails, and it must be closed too;
    // closing null does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    sqlite3_open(":memory:", &db_);
  }
  // Waits up to two seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 2000);
  if (!Exec(Schema)) Fail("cannot create the entries table");
  if (!repair.empty()) {
    log_.Error(repair);
    if (!salvage.entries.empty() && !StoreRepair::Restore(db_, salvage)) Fail("cannot put the recovered entries back");
    // Quiet, because the repair message just logged already describes the salvaged rows.
    if (salvage.HasEarlierLayout()) MoveEarlierLayout(salvage, true);
  } else if (HasEarlierTables()) {
    MoveEarlierLayout(StoreRepair::ReadRows(db_), false);
  }
}

SqliteKeyValueStore::~SqliteKeyValueStore() { sqlite3_close(db_); }

bool SqliteKeyValueStore::Exec(const char* sql) {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Reports the connection's latest error, so call it before any other SQLite call replaces that
// message.
void SqliteKeyValueStore::Fail(const std::string& what) {
  log_.Error("game services: " + what + ": " + sqlite3_errmsg(db_));
}

bool SqliteKeyValueStore::HasEarlierTables() {
  SqlStatement tables(db_, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                           "name IN ('saved_games', 'scores', 'profile')");
  // Any one of the three tables is enough, so a partly filled earlier layout is moved as well.
  return tables.Next() && tables.Int(0) > 0;
}

void SqliteKeyValueStore::MoveEarlierLayout(const StoreRepair::Salvage& rows, bool quiet) {
  // One transaction: a launch that stops half-way finds the earlier tables whole and moves them again.
  bool ok = Exec("BEGIN IMMEDIATE");
  // The import's writes come back through Set, inside this transaction.
  ok = ok && online::DeviceGameServices::Import(*this, ToImported(rows));
  ok = ok && Exec("DROP TABLE IF EXISTS saved_games; DROP TABLE IF EXISTS scores; DROP TABLE IF EXISTS profile;");
  if (ok && Exec("COMMIT")) {
    if (!quiet)
      log_.Info("game services: moved " + rows.Describe() + " of " + (path_.empty() ? "the store" : path_) +
                " from the earlier tables into its entries");
    return;
  }
  // Logged before the rollback, which would replace the error message. The rollback also ends a
  // transaction whose COMMIT failed; if BEGIN itself failed, it has nothing to undo and its error
  // is ignored.
  Fail("cannot move the earlier tables into entries; they stay for the next launch");
  Exec("ROLLBACK");
}

// A missing key and a failed read both give nullopt; only the failure is logged. The digest is not
// checked here.
std::optional<std::string> SqliteKeyValueStore::Get(const std::string& key) {
  SqlStatement pick(db_, "SELECT value FROM entries WHERE key = ?");
  pick.Bind(1, key);
  if (!pick.Next()) {
    if (!pick.Ok()) Fail("cannot read entry " + key);
    return std::nullopt;
  }
  auto bytes = pick.Blob(0);
  return std::string(bytes.begin(), bytes.end());
}

bool SqliteKeyValueStore::Set(const std::string& key, const std::string& value) {
  // A savepoint, so that a write inside a caller's transaction (the move of the earlier tables) nests in it.
  if (!Exec("SAVEPOINT entry_write")) {
    Fail("cannot write entry " + key);
    return false;
  }
  SqlStatement drop(db_, "DELETE FROM entries WHERE key = ?");
  bool ok = drop.Bind(1, key).Run();
  // Both faults strike between the delete and the insert, when the old value is gone and the new
  // one is not yet there. _Exit runs no destructors, so the savepoint is never released and the
  // delete never committed.
  if (ok && fault_ == WriteFault::DieHalfWay) {
    log_.Error("game services: dying half-way through a write of " + Where(key) + " (" + faultReason_ + ")");
    std::_Exit(70);
  }
  if (ok && fault_ == WriteFault::FailHalfWay) {
    log_.Error("game services: a write of " + Where(key) + " failed half-way (" + faultReason_ + ")");
    // Leads to the rollback below, which brings the old value back.
    ok = false;
  } else if (ok) {
    SqlStatement insert(db_, "INSERT INTO entries (key, value, digest) VALUES (?, ?, ?)");
    ok = insert.Bind(1, key).Bind(2, Bytes(value)).Bind(3, StoreRepair::Digest(value)).Run();
    if (!ok) Fail("cannot write entry " + key);
  }
  // Outside a transaction, releasing the savepoint is the commit and can itself fail; the write is
  // then undone like any other failure.
  if (ok && Exec("RELEASE entry_write")) return true;
  Exec("ROLLBACK TO entry_write");
  // ROLLBACK TO undoes the changes but leaves the savepoint open, so it still has to be released.
  Exec("RELEASE entry_write");
  return false;
}

// A single statement is atomic by itself and needs no savepoint. Removing a key that does not
// exist is no error.
void SqliteKeyValueStore::Remove(const std::string& key) {
  SqlStatement drop(db_, "DELETE FROM entries WHERE key = ?");
  if (!drop.Bind(1, key).Run()) Fail("cannot remove entry " + key);
}

std::string SqliteKeyValueStore::Where(const std::string& key) const {
  return path_.empty() ? key : key + " of " + path_;
}

// Set does not clear the fault, so it hits each later write until this is called again.
void SqliteKeyValueStore::SetWriteFault(WriteFault fault, const std::string& reason) {
  fault_ = fault;
  faultReason_ = reason;
}

} // namespace pondle::headless
