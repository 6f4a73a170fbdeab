/*
 * Keeps token buckets and timed events in a SQLite database over one connection. Take, Events,
 * AddEvent and Forget each hold mutex_ while they prepare a statement, bind its values and step
 * it, since the connection is opened without SQLite's own locking. The arithmetic on levels is
 * done in the SQL, so processes sharing the file need no read before their write. A failed prepare
 * or step surfaces as StorageError.
 */
#include "SqliteLimitCounts.h"
#include "SqliteSql.h"
#include "Storage.h"
#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace pondle::server {

namespace sql = sqlite_sql;

namespace {

// Another connection holds the write lock: look again every millisecond, as the storage's own connections do.
int BusyWait(void* limitMs, int tries) {
  // The limit counts sleeps, not time elapsed: with 5, tries 0 to 4 sleep and the sixth call gives
  // up, so the statement fails as busy.
  if (tries >= *static_cast<std::int64_t*>(limitMs)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 1;
}

// One statement, finalized with it; steps throw StorageError.
class Statement {
public:
  Statement(sqlite3* db, const char* text) : db_(db) {
    if (sqlite3_prepare_v2(db, text, -1, &stmt_, nullptr) != SQLITE_OK)
      throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, const std::string& v) {
    // SQLite copies the text, so the caller's string may go before the step.
    sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int i, double v) {
    sqlite3_bind_double(stmt_, i, v);
    return *this;
  }
  Statement& Bind(int i, std::int64_t v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // True while a row is there.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StorageError(std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  // A stepped statement takes new bindings only after a reset.
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  double Double(int column) { return sqlite3_column_double(stmt_, column); }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }

private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

} // namespace

SqliteLimitCounts::SqliteLimitCounts(const std::string& path, const Settings& settings)
    : busyMs_(settings.sqlite_busy_ms) {
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close; the destructor does
    // not run when a constructor throws.
    std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    db_ = nullptr;
    throw StorageError("cannot open " + path + ": " + why);
  }
  sqlite3_busy_handler(db_, &BusyWait, &busyMs_);
  Exec("PRAGMA synchronous = OFF");
}

SqliteLimitCounts::~SqliteLimitCounts() { sqlite3_close(db_); }

void SqliteLimitCounts::Exec(const char* text) {
  char* message = nullptr;
  if (sqlite3_exec(db_, text, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw StorageError("sqlite: " + why);
  }
}

std::vector<double> SqliteLimitCounts::Take(const std::vector<BucketTake>& takes, double now) {
  std::lock_guard lock(mutex_);
  std::vector<double> levels;
  // Takes the write lock at the start, so waiting for other writers happens here; a failure leaves
  // nothing to roll back.
  Exec("BEGIN IMMEDIATE");
  try {
    Statement take(db_, sql::TakeFromBucket);
    for (const BucketTake& t : takes) {
      take.Bind(1, t.key).Bind(2, t.taken).Bind(3, t.rate).Bind(4, t.burst).Bind(5, now);
      if (!take.Step()) throw StorageError("sqlite: a bucket's take answered no level");
      // Levels come back in the order of the takes and may be negative: level 4 at second 100,
      // rate 2, burst 10, taking 8 at 101 gives 4 + 2 - 8 = -2.
      levels.push_back(take.Double(0));
      while (take.Step()) {
      }
      take.Reset();
    }
    Exec("COMMIT");
  } catch (...) {
    // The statement is already finalized here; the rollback's own result is ignored so that the
    // first error reaches the caller.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return levels;
}

std::vector<std::int64_t> SqliteLimitCounts::Events(const std::string& key, std::int64_t since, std::int64_t most) {
  std::lock_guard lock(mutex_);
  Statement events(db_, sql::LimitEvents);
  events.Bind(1, key).Bind(2, since).Bind(3, most);
  std::vector<std::int64_t> times;
  while (events.Step()) times.push_back(events.Int(0));
  return times;
}

void SqliteLimitCounts::AddEvent(const std::string& key, std::int64_t at, std::int64_t forgotten) {
  std::lock_guard lock(mutex_);
  Statement add(db_, sql::AddLimitEvent);
  add.Bind(1, key).Bind(2, at).Bind(3, forgotten).Step();
}

void SqliteLimitCounts::Forget(double now, std::int64_t nowMillis) {
  std::lock_guard lock(mutex_);
  // A bucket refilled to its burst equals a new one, so dropping it changes no limit.
  Statement(db_, sql::ForgetFullBuckets).Bind(1, now).Step();
  Statement(db_, sql::ForgetLimitEvents).Bind(1, nowMillis).Step();
}

} // namespace pondle::server
