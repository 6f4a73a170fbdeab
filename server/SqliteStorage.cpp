#include "SqliteStorage.h"
#include "Metrics.h"
#include "SqliteLimitCounts.h"
#include "SqliteSql.h"
#include "Validation.h"
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <sqlite3.h>
#include <thread>
#include <tuple>
#include <type_traits>
#include <unordered_map>

namespace pondle::server {

namespace sql = sqlite_sql;

namespace {
// Another connection (perhaps another server process) holds the lock the statement needs.
struct SqliteBusy : StorageError {
  using StorageError::StorageError;
};

// SQLite keeps the primary code in the low byte of an extended one. SQLITE_BUSY_SNAPSHOT, for
// example, is 517, and 517 & 0xff is 5, SQLITE_BUSY, so it is reported as busy too.
[[noreturn]] void Fail(int rc, const std::string& what) {
  int primary = rc & 0xff;
  // The separate type lets the constructor of SqliteStorage retry on a lock and give up at once on
  // anything else.
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw SqliteBusy(what);
  throw StorageError(what);
}
} // namespace

// One open database with its prepared statements, used by one request at a time.
class SqliteConnection {
public:
  SqliteConnection(const std::string& path, const Settings& settings) {
    // NOMUTEX turns off SQLite's own locking of the handle, so two threads must not use one
    // connection at once. The pool's lease and the write queue see to that.
    int rc =
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      // A failed open usually still hands back a handle, which holds the message and has to be
      // closed. It is null only when SQLite could not allocate one, and then the text comes from
      // the code alone.
      std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw StorageError("cannot open " + path + ": " + why);
    }
    // SQLite keeps the address of busyMs_, not its value. That address stays good because the
    // class can be neither copied nor moved.
    busyMs_ = settings.sqlite_busy_ms;
    sqlite3_busy_handler(db_, &SqliteConnection::BusyWait, &busyMs_);
    // In WAL mode readers keep their snapshot while a writer commits, so pooled reads and the
    // writer do not block each other.
    Exec("PRAGMA journal_mode = WAL");
    // Under WAL, FULL syncs the log at each commit, while NORMAL leaves that to checkpoints: a
    // power cut may then lose the latest commits but does not corrupt the file.
    Exec(settings.sqlite_synchronous_full ? "PRAGMA synchronous = FULL" : "PRAGMA synchronous = NORMAL");
    // SQLite holds this setting per connection, so it has to be made on each one opened.
    Exec("PRAGMA foreign_keys = ON");
  }
  ~SqliteConnection() {
    // Statements go first: sqlite3_close refuses to close a connection that still has unfinalized
    // ones.
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    sqlite3_close(db_);
  }
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Runs statements that take no values (schema, pragmas, transaction control).
  void Exec(const char* text) {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, text, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
      std::string why = message ? message : "unknown error";
      sqlite3_free(message);
      Fail(rc, "sqlite: " + why);
    }
  }

  // Runs one statement that takes no values and returns no rows (a transaction's begin or end) from the
  // prepared ones: a read's BEGIN and ROLLBACK are not parsed again for every request.
  int Step(const char* text) {
    sqlite3_stmt* stmt = Prepared(text);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    return rc;
  }

  // Returns the cached statement for this text, preparing it on first use. The cache compares the
  // pointer, not the characters, so `text` must be a constant that outlives the connection; a
  // reused buffer would get the statement of its old content. Since one text has one statement per
  // connection, two Query objects on the same text must not be alive together.
  sqlite3_stmt* Prepared(const char* text) {
    auto found = statements_.find(text);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt* stmt = nullptr;
    // PERSISTENT tells SQLite that the statement will be kept for long, so it is not allocated
    // from the small pool meant for short-lived ones.
    if (sqlite3_prepare_v3(db_, text, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      throw StorageError(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
    statements_.emplace(text, stmt);
    return stmt;
  }

  sqlite3* Db() { return db_; }

private:
  // Another process holds the lock: look again every millisecond, for sqlite_busy_ms in all. SQLite's own
  // busy timeout sleeps longer and longer (up to 100 ms a turn), so a writer that lost a few turns to the
  // other process slept past many moments the lock was free.
  static int BusyWait(void* limitMs, int tries) {
    // `tries` counts the earlier calls for the same lock. With a limit of 5, calls 0 to 4 sleep
    // and the one with 5 returns 0, which makes SQLite give up with SQLITE_BUSY. A sleep can last
    // longer than its millisecond, so the limit is a count of turns rather than an exact time.
    if (tries >= *static_cast<std::int64_t*>(limitMs)) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return 1;
  }

  // Must stay a std::int64_t: BusyWait gets it as a void pointer and casts it back to that type.
  std::int64_t busyMs_ = 0;
  sqlite3* db_ = nullptr;
  std::unordered_map<const char*, sqlite3_stmt*> statements_;
};

namespace {

// One use of a prepared statement: values bound by position, rows read in order, reset at the end.
class Query {
public:
  Query(SqliteConnection& connection, const char* text) : db_(connection.Db()), stmt_(connection.Prepared(text)) {}
  // Without the reset, a statement left in the middle of its rows would keep its read open, and
  // the next user of the cached statement would inherit it. The error sqlite3_reset may repeat is
  // ignored, as Next has thrown it already.
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the bytes during the call, so a temporary string may be passed.
  Query& Bind(int i, const std::string& text) {
    Check(sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& BindBlob(int i, const std::string& bytes) {
    Check(sqlite3_bind_blob(stmt_, i, bytes.data(), int(bytes.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Query& Bind(int i, std::int64_t value) {
    Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  // True while a row is ready.
  bool Next() {
    // After SQLITE_DONE a further step would start the statement over, so callers stop at the
    // first false.
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Check(rc);
    return false;
  }
  // Steps to the end and drops any rows. Callers that read one returned row of a write also use it
  // to finish the statement.
  void Run() {
    while (Next()) {
    }
  }
  // SQL NULL reads as 0 here, and as an empty string in Text and Blob.
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    // The text is fetched before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then gives the size of the converted form. Taking the length also keeps
    // zero bytes inside the text.
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
  }
  std::string Blob(int column) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
  }
  // The count belongs to the connection's latest finished INSERT, UPDATE or DELETE, not to this
  // query, so read it before another one runs.
  int Changes() { return sqlite3_changes(db_); }

private:
  void Check(int rc) {
    // The message is that of the connection's latest failure, so it must be read before another
    // SQLite call replaces it.
    if (rc != SQLITE_OK) Fail(rc, std::string("sqlite: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_;
};

// A read transaction: one snapshot for several statements.
class ReadTransaction {
public:
  explicit ReadTransaction(SqliteConnection& connection) : connection_(connection) {
    if (int rc = connection_.Step("BEGIN"); rc != SQLITE_DONE)
      Fail(rc, std::string("sqlite: ") + sqlite3_errmsg(connection_.Db()));
  }
  ~ReadTransaction() { connection_.Step("ROLLBACK"); }
  ReadTransaction(const ReadTransaction&) = delete;
  ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
  SqliteConnection& connection_;
};

// One write's part of the shared write transaction: rolled back (and only it) unless kept.
class Savepoint {
public:
  // Savepoints nest under the same name: RunBatch opens one around each write and many writes open
  // another inside. SQLite applies a name to the innermost savepoint that bears it, so each object
  // acts on its own.
  explicit Savepoint(SqliteConnection& connection) : connection_(connection) { connection_.Exec("SAVEPOINT write"); }
  ~Savepoint() {
    if (!done_) {
      // ROLLBACK TO undoes the changes but leaves the savepoint open, so the RELEASE is needed to
      // remove it.
      sqlite3_exec(connection_.Db(), "ROLLBACK TO write", nullptr, nullptr, nullptr);
      sqlite3_exec(connection_.Db(), "RELEASE write", nullptr, nullptr, nullptr);
    }
  }
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void Commit() {
    // Releasing an inner savepoint only merges it into the outer one; nothing is durable before
    // RunBatch's COMMIT. Should the release throw, done_ is still false and the destructor rolls
    // back.
    connection_.Exec("RELEASE write");
    done_ = true;
  }

private:
  SqliteConnection& connection_;
  bool done_ = false;
};

// The most writes one transaction carries, so the first of them is not kept waiting for the last.
constexpr std::size_t MaxBatch = 64;

// Leaves the rank at 0, since finding it takes a second query. Callers that need it call Rank with
// the value and time returned here.
std::optional<BoardEntry> Standing(SqliteConnection& c, const std::string& board, const std::string& period,
                                   std::int64_t player) {
  Query q(c, sql::StandingOf);
  q.Bind(1, board).Bind(2, period).Bind(3, player);
  if (!q.Next()) return std::nullopt;
  return BoardEntry{0, player, q.Text(2), q.Int(0), q.Int(1)};
}

std::int64_t Rank(SqliteConnection& c, const std::string& board, const std::string& period, std::int64_t value,
                  std::int64_t time, std::int64_t player) {
  Query rank(c, sql::RankOf);
  rank.Bind(1, board).Bind(2, period).Bind(3, value).Bind(4, time).Bind(5, player);
  rank.Next();
  return rank.Int(0);
}

// The rows of a board query (player, name, value, time), ranked from `firstRank` on.
std::vector<BoardEntry> Entries(Query& q, std::int64_t firstRank, std::int64_t step) {
  std::vector<BoardEntry> entries;
  for (std::int64_t rank = firstRank; q.Next(); rank += step)
    entries.push_back({rank, q.Int(0), q.Text(1), q.Int(2), q.Int(3)});
  return entries;
}

// Reads outwards from `me`. With step -1 the first row gets the rank just above, so a player at
// rank 10 yields 9, 8, 7. With +1 the first row gets the player's own rank, so that query has to
// start with the player.
std::vector<BoardEntry> Neighbours(SqliteConnection& c, const char* text, const std::string& board,
                                   const std::string& period, const BoardEntry& me, std::int64_t limit,
                                   std::int64_t step) {
  Query q(c, text);
  q.Bind(1, board).Bind(2, period).Bind(3, me.value).Bind(4, me.time).Bind(5, me.player).Bind(6, limit);
  return Entries(q, step < 0 ? me.rank - 1 : me.rank, step);
}

// Runs `work` on a pooled connection; a connection that failed is closed rather than reused.
template <class Pool, class Work> auto WithConnection(Pool& pool, Work&& work) {
  auto lease = pool.Acquire();
  try {
    return work(*lease);
  } catch (...) {
    // Any exception counts, not only one from SQLite. A `work` that ends with false or nullopt has
    // not failed, and its connection stays in use.
    lease.MarkBroken();
    throw;
  }
}

} // namespace

// Copies the write-ahead log into the database file on a thread of its own. SQLite would do it inside the
// commit that took the log past its threshold: a few milliseconds (a thousand pages written where they
// belong and the file synced) that every write queued behind that commit waited too. The log starts over
// only at a write that finds every frame copied, and writes go on while the thread copies: so the thread
// copies again what came meanwhile, each time less, until the rest is small enough for the writer to copy
// after its commit (a few pages; then the next write starts the log over). At twice the threshold the
// writer waits for the thread's copy and copies the rest whatever its size, so the log stays bounded
// however busy the writes are (unless a reader still needs it, as with SQLite's own checkpoints).
class SqliteStorage::Checkpointer {
public:
  Checkpointer(const std::string& path, const Settings& settings)
      : path_(path), settings_(settings), thread_([this] { Run(); }) {}
  ~Checkpointer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    due_.notify_one();
    thread_.join();
  }
  Checkpointer(const Checkpointer&) = delete;
  Checkpointer& operator=(const Checkpointer&) = delete;

  // Takes over from SQLite's own checkpoint after each commit of `writer`.
  void Watch(sqlite3* writer) { sqlite3_wal_hook(writer, &Checkpointer::AfterCommit, this); }

private:
  // SQLite calls it after each commit of the writer (its write lock released) with the frames in the log.
  static int AfterCommit(void* self, sqlite3* writer, const char* schema, int frames) {
    static_cast<Checkpointer*>(self)->Committed(writer, schema, frames);
    return SQLITE_OK;
  }

  void Committed(sqlite3* writer, const char* schema, std::int64_t frames) {
    std::int64_t threshold = settings_.sqlite_checkpoint_pages;
    std::uint64_t log = 0;
    {
      std::unique_lock lock(mutex_);
      if (frames < frames_) { // the log started over
        ++log_;
        copied_ = 0;
      }
      frames_ = frames;
      if (frames < threshold) return;
      if (frames - threshold < threshold) { // below twice the threshold
        if (copying_) return;
        if (frames - copied_ > std::max<std::int64_t>(1, threshold / 8)) {
          wanted_ = true;
          due_.notify_one();
          return;
        }
      }
      idle_.wait(lock, [&] { return !copying_; });
      log = log_;
    }
    // Busy when another process is copying: a later commit looks again.
    auto start = std::chrono::steady_clock::now();
    int copied = 0;
    if (sqlite3_wal_checkpoint_v2(writer, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, &copied) != SQLITE_OK) return;
    PoolMetrics::Process().writerCheckpoints.Observe(Seconds(start));
    Copied(log, copied);
  }

  // The thread or the writer copied the log `log` up to frame `copied`.
  void Copied(std::uint64_t log, std::int64_t copied) {
    std::lock_guard lock(mutex_);
    if (log == log_) copied_ = std::max(copied_, copied);
  }

  static double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  }

  // PASSIVE: copies what no reader still needs, waits for no one and holds up no writer. Frames of the log
  // copied by now (`before` of them already were), or -1 when it could not (another process copying, a
  // broken file).
  static int CopyLog(sqlite3* db, std::int64_t before) {
    auto start = std::chrono::steady_clock::now();
    int copied = 0;
    int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, &copied);
    if ((rc & 0xff) == SQLITE_BUSY) return -1;
    if (rc != SQLITE_OK) Fail(rc, std::string("sqlite checkpoint: ") + sqlite3_errmsg(db));
    // SQLite syncs the database file only at a checkpoint that copies the whole log, which here is the
    // writer's: the pages copied here are synced here, so the writer's sync has only its few to flush.
    sqlite3_file* file = nullptr;
    if (copied > before && sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file &&
        file->pMethods && file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) != SQLITE_OK)
      throw StorageError("sqlite: the database file could not be synced");
    PoolMetrics::Process().checkpoints.Observe(Seconds(start));
    return copied;
  }

  void Run() {
    std::unique_ptr<SqliteConnection> connection; // opened afresh after a failure
    std::unique_lock lock(mutex_);
    for (;;) {
      due_.wait(lock, [&] { return wanted_ || stopping_; });
      if (stopping_) return;
      wanted_ = false;
      if (!connection) {
        // Opened before the copy starts: the writer never waits while it may wait for a lock.
        lock.unlock();
        try {
          connection = std::make_unique<SqliteConnection>(path_, settings_);
        } catch (const std::exception&) {
        }
        lock.lock();
        if (!connection) continue; // the log waits for the next turn, or for the writer at twice the threshold
      }
      copying_ = true;
      std::uint64_t log = log_;
      std::int64_t before = copied_;
      lock.unlock();
      int copied = -1;
      try {
        copied = CopyLog(connection->Db(), before);
      } catch (const std::exception&) {
        connection.reset();
      }
      if (copied >= 0) Copied(log, copied);
      lock.lock();
      copying_ = false;
      idle_.notify_all();
    }
  }

  std::string path_;
  Settings settings_;
  std::mutex mutex_;
  std::condition_variable due_;  // the thread waits for work
  std::condition_variable idle_; // the writer waits for the thread to finish its copy
  bool wanted_ = false, copying_ = false, stopping_ = false;
  std::uint64_t log_ = 0;   // which log: counts the times it started over
  std::int64_t frames_ = 0; // frames in it after the writer's last commit
  std::int64_t copied_ = 0; // frames of it copied into the database file
  std::thread thread_;      // last: starts once the rest is ready
};

// A queued write. It lives on the stack of the thread that waits in Submit, and the queue holds
// only a pointer, so Submit must not return while that pointer is still queued. `state` changes
// under queueMutex_; `work` and `error` belong to the batch's thread while the state is `taken`.
// Each write has its own condition variable, so a single thread can be woken.
struct SqliteStorage::PendingWrite {
  enum class State { queued, taken, done };
  std::function<void(SqliteConnection&)> work;
  std::exception_ptr error;
  State state = State::queued;
  std::condition_variable wake;
};

// Runs `work` through the queue and hands its result back. The lambdas may capture by reference,
// even though another thread may run them, because Submit blocks until the write is over. If the
// write or its commit failed, Submit throws and the result is never looked at.
template <class Work> auto SqliteStorage::Write(Work&& work) {
  using Result = decltype(work(std::declval<SqliteConnection&>()));
  PendingWrite write;
  if constexpr (std::is_void_v<Result>) {
    write.work = [&](SqliteConnection& c) { work(c); };
    Submit(write);
  } else {
    // An optional, so that Result needs no default constructor.
    std::optional<Result> result;
    write.work = [&](SqliteConnection& c) { result.emplace(work(c)); };
    Submit(write);
    return std::move(*result);
  }
}

// A write waits for its turn at most pool_wait_ms (then 503); once taken into a batch it waits for that
// batch's commit, however long the commit takes, since only then is its outcome known.
void SqliteStorage::Submit(PendingWrite& write) {
  auto asked = std::chrono::steady_clock::now();
  auto deadline = asked + std::chrono::milliseconds(settings_.pool_wait_ms);
  std::unique_lock lock(queueMutex_);
  queue_.push_back(&write);
  // A write has nothing left to wait for when it is done, or when it is still queued and stands at
  // the front; in the second case its own thread has to run the batch.
  auto waiting = [&] {
    return write.state == PendingWrite::State::taken ||
           (write.state == PendingWrite::State::queued && queue_.front() != &write);
  };
  while (waiting()) {
    if (write.state == PendingWrite::State::taken) {
      // No deadline here: the batch's thread is using this object, so leaving early would destroy
      // it under that thread.
      write.wake.wait(lock);
    } else if (write.wake.wait_until(lock, deadline) == std::cv_status::timeout && waiting() &&
               write.state == PendingWrite::State::queued) {
      // waiting() was asked again after the timeout, since the write may have been taken or have
      // reached the front in the meantime. What is removed here is therefore queued and not at the
      // front, and never part of a running batch.
      queue_.erase(std::find(queue_.begin(), queue_.end(), &write));
      PoolMetrics::Process().wait.Observe(
          std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
      PoolMetrics::Process().timeouts.fetch_add(1, std::memory_order_relaxed);
      throw StorageError("no turn to write within pool_wait_ms");
    }
  }
  if (write.state == PendingWrite::State::queued) {
    // The front of the queue: this thread writes for every write queued behind it.
    PoolMetrics::Process().wait.Observe(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
    // With 100 writes queued, this batch takes the first 64 and the next leader takes the other
    // 36, plus whatever has arrived by then, up to the same limit.
    std::vector<PendingWrite*> batch(queue_.begin(),
                                     queue_.begin() + std::ptrdiff_t(std::min(queue_.size(), MaxBatch)));
    // Done before the lock is released, so that none of these writes can time out while its work
    // is running.
    for (PendingWrite* taken : batch) taken->state = PendingWrite::State::taken;
    // New writes can queue up during the batch. The batch's own entries stay at the front until it
    // is over, so no other thread finds itself first, and this one has writer_ to itself.
    lock.unlock();
    RunBatch(batch);
    lock.lock();
    for (PendingWrite* taken : batch) {
      taken->state = PendingWrite::State::done;
      // The batch is still the head of the queue: newcomers join at the back and a timeout removes
      // only queued entries. Popping once per batch member therefore removes exactly the batch.
      queue_.pop_front();
      // Notified with the lock held: once the waiting thread sees `done` it may return and destroy
      // the condition variable.
      if (taken != &write) taken->wake.notify_one();
    }
    // The new front is asleep and was not part of this batch, so it has to be told that it now
    // leads.
    if (!queue_.empty()) queue_.front()->wake.notify_one();
  } else {
    PoolMetrics::Process().wait.Observe(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count());
  }
  lock.unlock();
  // Rethrows the stored exception with its own type, so a SqliteBusy raised on another thread is
  // still a SqliteBusy here.
  if (write.error) std::rethrow_exception(write.error);
}

// Every write of the batch runs in a savepoint of its own: a write that fails (a constraint, a value
// refused) rolls back alone and its caller gets its error, while the others commit. Should the
// transaction itself fail (no lock within the busy wait, disk full or broken, the commit refused),
// every write it held fails with that error and none is acknowledged.
void SqliteStorage::RunBatch(const std::vector<PendingWrite*>& batch) {
  auto failAll = [&](std::exception_ptr error) {
    for (PendingWrite* w : batch)
      if (!w->error) w->error = error;
  };
  try {
    if (!writer_) {
      writer_ = std::make_unique<SqliteConnection>(path_, settings_);
      checkpointer_->Watch(writer_->Db());
    }
    writer_->Exec("BEGIN IMMEDIATE");
  } catch (...) {
    failAll(std::current_exception());
    return;
  }
  SqliteConnection& c = *writer_;
  bool broken = false;
  for (PendingWrite* w : batch) {
    try {
      Savepoint own(c);
      w->work(c);
      own.Commit();
    } catch (...) {
      w->error = std::current_exception();
      // Some errors (a full disk, an I/O error) make SQLite roll back the whole transaction: the
      // writes before this one are gone too.
      if (sqlite3_get_autocommit(c.Db())) {
        broken = true;
        break;
      }
    }
  }
  if (!broken) {
    try {
      c.Exec("COMMIT");
      auto landed = std::count_if(batch.begin(), batch.end(), [](PendingWrite* w) { return !w->error; });
      PoolMetrics::Process().writesCommitted.fetch_add(std::uint64_t(landed), std::memory_order_relaxed);
      PoolMetrics::Process().commits.fetch_add(1, std::memory_order_relaxed);
      return;
    } catch (...) {
      failAll(std::current_exception());
    }
  } else {
    failAll(std::make_exception_ptr(StorageError("sqlite: the write transaction was rolled back")));
  }
  sqlite3_exec(c.Db(), "ROLLBACK", nullptr, nullptr, nullptr);
  PoolMetrics::Process().broken.fetch_add(1, std::memory_order_relaxed);
  writer_.reset(); // opened afresh for the next batch
}

SqliteStorage::SqliteStorage(const std::string& path, const Settings& settings)
    : path_(path), settings_(settings),
      pool_(std::size_t(settings.pool_size), std::chrono::milliseconds(settings.pool_wait_ms),
            [this] { return std::make_unique<SqliteConnection>(path_, settings_); }),
      checkpointer_(std::make_unique<Checkpointer>(path_, settings_)) {
  // SQLite counts its memory under one lock of the whole process, which every request thread would take
  // several times a statement; nothing here reads the count. It can only be turned off before SQLite's
  // first use (later it refuses, harmlessly).
  static const bool uncounted = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;
  (void)uncounted;
  // Servers started together on a new file race to switch it to WAL and to migrate it. The busy wait
  // covers most of that, but SQLite refuses at once where waiting could deadlock: then the loser tries
  // again, for as long as the busy wait would have waited.
  auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.sqlite_busy_ms);
  for (;;) {
    try {
      Migrate();
      return;
    } catch (const SqliteBusy&) {
      if (std::chrono::steady_clock::now() >= giveUp) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

// The version is the number of migrations applied, and Migrations[v] leads from version v to v +
// 1. A database at 3 with 5 known runs entries 3 and 4 and records 4, then 5. New steps must
// therefore be appended, never inserted or reordered. All of it happens in one write transaction,
// so a second server waits for the lock and then reads the version the first one left.
void SqliteStorage::Migrate() {
  Write([](SqliteConnection& c) {
    Savepoint t(c);
    c.Exec(sql::VersionTable);
    std::int64_t version = 0;
    {
      // The block resets the query before the migrations run, as SQLite can refuse to drop a table
      // while a SELECT is still open.
      Query q(c, sql::CurrentVersion);
      // No row means a fresh database, which stays at 0 and gets every migration.
      if (q.Next()) version = q.Int(0);
    }
    std::int64_t known = std::int64_t(std::size(sql::Migrations));
    if (version > known)
      throw StorageError("the database is from a newer server (schema " + std::to_string(version) + ")");
    for (std::int64_t v = version; v < known; ++v) {
      c.Exec(sql::Migrations[v]);
      Query(c, sql::RecordVersion).Bind(1, v + 1).Run();
    }
    t.Commit();
  });
}

// Defined here because SqliteConnection is complete only in this file, and destroying the writer
// and the pool needs its destructor.
SqliteStorage::~SqliteStorage() = default;

// Wraps the pool's own Hold in the ConnectionHold interface, so the caller can keep it without
// knowing the pool's type. It lasts as long as the returned object.
std::unique_ptr<ConnectionHold> SqliteStorage::HoldConnection() {
  struct Held : ConnectionHold {
    explicit Held(ConnectionPool<SqliteConnection>& pool) : hold(pool) {}
    ConnectionPool<SqliteConnection>::Hold hold;
  };
  return std::make_unique<Held>(pool_);
}

// Finds the player by device, or creates one, then stores a new token. Everything is in one write,
// so two first sign-ins from the same device run one after the other and the second finds the
// player the first created.
SignInResult SqliteStorage::SignIn(const SignInRequest& r) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    SignInResult result;
    {
      Query find(c, sql::FindPlayer);
      find.Bind(1, r.deviceHash);
      if (find.Next()) {
        result.player = find.Int(0);
        result.name = find.Text(1);
      }
    }
    // Player 0 means none was found. The caller gets that result back and no token is stored.
    if (result.player == 0 && !r.mayCreate) return result;
    if (result.player == 0) {
      result.name = r.name.value_or(r.generatedName);
      Query create(c, sql::CreatePlayer);
      create.Bind(1, r.deviceHash).Bind(2, result.name).Bind(3, r.now);
      if (!create.Next()) throw StorageError("player not created");
      result.player = create.Int(0);
      // Steps past the returned row, so that the insert is finished before other statements
      // follow.
      create.Run();
      Query(c, sql::AddDevice).Bind(1, r.deviceHash).Bind(2, result.player).Bind(3, r.now).Run();
      result.created = true;
    } else if (r.name && *r.name != result.name) {
      Query(c, sql::RenamePlayer).Bind(1, result.player).Bind(2, *r.name).Run();
      result.name = *r.name;
    }
    Query(c, sql::AddToken).Bind(1, r.tokenHash).Bind(2, result.player).Bind(3, r.now).Bind(4, r.deviceHash).Run();
    // Runs after the new token is in, so the pruning sees that one too.
    Query(c, sql::PruneTokens).Bind(1, result.player).Bind(2, r.tokensKept).Run();
    t.Commit();
    return result;
  });
}

std::optional<std::int64_t> SqliteStorage::PlayerOf(const std::string& tokenHash, std::int64_t usedSince,
                                                    std::int64_t now) {
  std::int64_t lastUsed = 0;
  std::optional<std::int64_t> player = WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<std::int64_t> {
    Query q(c, sql::PlayerOfToken);
    q.Bind(1, tokenHash);
    if (!q.Next()) return std::nullopt;
    lastUsed = q.Int(1);
    return q.Int(0);
  });
  if (!player || lastUsed < usedSince) return std::nullopt;
  if (lastUsed < now - TokenUseRecordedMillis)
    Write([&](SqliteConnection& c) { Query(c, sql::TouchToken).Bind(1, tokenHash).Bind(2, now).Run(); });
  return player;
}

std::optional<std::int64_t> SqliteStorage::FirstPlayerCreated() {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<std::int64_t> {
    Query q(c, sql::FirstPlayerCreated);
    if (!q.Next()) return std::nullopt;
    return q.Int(0);
  });
}

bool SqliteStorage::DropToken(const std::string& tokenHash) {
  return Write([&](SqliteConnection& c) {
    Query q(c, sql::DropToken);
    q.Bind(1, tokenHash).Run();
    return q.Changes() > 0;
  });
}

void SqliteStorage::CheckWrites(std::int64_t now) {
  Write([&](SqliteConnection& c) { Query(c, sql::CheckWrites).Bind(1, now).Run(); });
}

std::optional<SaveRecord> SqliteStorage::LoadSave(std::int64_t player, const std::string& name) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<SaveRecord> {
    Query q(c, sql::LoadSave);
    q.Bind(1, player).Bind(2, name);
    if (!q.Next()) return std::nullopt;
    return SaveRecord{q.Int(0), q.Text(1), q.Int(2), q.Int(3)};
  });
}

SaveWriteResult SqliteStorage::StoreSave(const SaveWrite& w) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    SaveWriteResult result;
    {
      Query q(c, sql::StoreSave);
      q.Bind(1, w.player).Bind(2, w.name).Bind(3, w.bytesBase64).Bind(4, w.playedMinutes).Bind(5, w.now);
      if (!q.Next()) throw StorageError("save not stored");
      result.version = q.Int(0);
      q.Run();
    }
    // A save that comes back as version 4 replaced version 3; a first save with version 1 gives 0.
    result.replacedVersion = result.version - 1;
    t.Commit();
    return result;
  });
}

void SqliteStorage::RememberDocuments(const std::string& hash, const std::string& documents, std::int64_t now) {
  Write([&](SqliteConnection& c) {
    // A single statement needs no Savepoint of its own: the one RunBatch puts around each write is
    // enough.
    Query(c, sql::RememberDocuments).Bind(1, hash).Bind(2, documents).Bind(3, now).Run();
  });
}

bool SqliteStorage::KnowsDocuments(const std::string& hash) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::KnowsDocuments);
    q.Bind(1, hash);
    return q.Next();
  });
}

// This read is outside the write queue, so a run may be recorded right after it answers false. The
// insert in RecordRun is what decides about duplicates.
bool SqliteStorage::HasRun(const std::string& replayKey) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::HasRun);
    q.Bind(1, replayKey);
    return q.Next();
  });
}

RunRecordResult SqliteStorage::RecordRun(const RunRecord& run) {
  RunRecordResult result = Write([&](SqliteConnection& c) {
    Savepoint t(c);
    RunRecordResult recorded;
    {
      Query add(c, sql::AddRun);
      add.Bind(1, run.replayKey).Bind(2, run.player).Bind(3, run.documentsHash).Bind(4, run.score);
      add.Bind(5, run.level).Bind(6, run.ticks).Bind(7, run.now).Bind(8, run.ticket).Bind(9, run.ranked ? 1 : 0);
      add.Bind(10, run.uploadHash);
      add.Run();
      if (add.Changes() == 0) {
        recorded.duplicate = true;
        return recorded; // rolled back: nothing changes
      }
    }
    if (!run.ticket.empty()) {
      Query use(c, run.extends.empty() ? sql::UseTicket : sql::ExtendTicket);
      use.Bind(1, run.ticket).Bind(2, run.replayKey);
      if (!run.extends.empty()) use.Bind(3, run.extends);
      use.Run();
      if (use.Changes() == 0) {
        recorded.duplicate = true; // another run used the ticket first
        return recorded;
      }
      if (!run.extends.empty()) Query(c, sql::UnrankRun).Bind(1, run.extends).Run();
    }
    if (!run.upload.empty())
      Query(c, sql::FinishUpload).Bind(1, run.upload).Bind(2, run.now).Bind(3, 200).Bind(4, run.answer).Run();
    if (!run.ranked) {
      t.Commit();
      return recorded;
    }
    for (const auto& [board, period, value] : BoardsRaised(run.score, run.level, run.day, run.daily))
      Query(c, sql::RaiseBest).Bind(1, board).Bind(2, period).Bind(3, run.player).Bind(4, value).Bind(5, run.now).Run();
    t.Commit();
    return recorded;
  });
  if (result.duplicate || !run.ranked) return result;
  // Ranked after the commit, on a reading connection: the one write transaction all writers share is
  // never held for a count.
  return WithConnection(pool_, [&](SqliteConnection& c) {
    ReadTransaction t(c);
    for (const auto& raised : BoardsRaised(run.score, run.level, run.day, run.daily)) {
      Query best(c, sql::BestOf);
      best.Bind(1, raised.board).Bind(2, raised.period).Bind(3, run.player);
      if (!best.Next()) continue;
      std::int64_t rank =
          run.countRanks ? Rank(c, raised.board, raised.period, best.Int(0), best.Int(1), run.player) : 0;
      result.ranks.push_back({raised.board, raised.period, rank, best.Int(0), best.Int(1)});
    }
    return result;
  });
}

BoardPage SqliteStorage::ReadBoard(const BoardQuery& query) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    ReadTransaction t(c); // one snapshot: the page and `me` agree
    BoardPage page;
    if (query.player) {
      page.me = Standing(c, query.board, query.period, *query.player);
      if (page.me) page.me->rank = Rank(c, query.board, query.period, page.me->value, page.me->time, page.me->player);
    }
    // A player without a standing on this board has no surroundings to show, so the request falls
    // through to the top of the board.
    if (query.aroundMe && page.me) {
      // The page holds ranks from max(1, rank - limit / 2) on, read by keyset from the player outwards.
      std::int64_t ahead = std::min(page.me->rank - 1, query.limit / 2);
      // With rank 10 and limit 7, `ahead` is min(9, 3) = 3: ranks 9, 8, 7 are read and then
      // reversed, and 4 rows from rank 10 on complete the page as 7 to 13. At rank 2 only 1 row is
      // ahead, so 6 follow and the page is 1 to 7.
      page.entries = Neighbours(c, sql::BoardAhead, query.board, query.period, *page.me, ahead, -1);
      std::reverse(page.entries.begin(), page.entries.end());
      // Asks for the limit less the rows really read, so a short upper part is made up for below
      // the player.
      std::vector<BoardEntry> from = Neighbours(c, sql::BoardFrom, query.board, query.period, *page.me,
                                                query.limit - std::int64_t(page.entries.size()), +1);
      page.entries.insert(page.entries.end(), from.begin(), from.end());
      return page;
    }
    Query q(c, sql::BoardPage);
    q.Bind(1, query.board).Bind(2, query.period).Bind(3, query.limit);
    page.entries = Entries(q, 1, 1);
    return page;
  });
}

namespace {

// Reads columns 0 to 6, so any query used with it must select them first and in this order.
// Replays adds its blob as column 7.
StoredRun ReadStoredRun(Query& q) {
  return StoredRun{q.Text(0), q.Int(1), q.Int(2), q.Int(3), q.Int(4), q.Int(5), q.Int(6)};
}

PlayerSummary ReadPlayer(Query& q) { return PlayerSummary{q.Int(0), q.Text(1), q.Int(2), q.Int(3) != 0}; }

// Raises the player's bests again from its runs in the order they were accepted: the same bests, with
// the same times, as the runs made when they came in (a banned player keeps none).
void RecomputeBestsOf(SqliteConnection& c, std::int64_t player) {
  Query(c, sql::ClearBestsOf).Bind(1, player).Run();
  {
    Query banned(c, sql::IsBanned);
    banned.Bind(1, player);
    if (banned.Next()) return;
  }
  struct Run {
    std::int64_t score, level, created, issued;
    std::string daily;
  };
  std::vector<Run> runs;
  {
    Query q(c, sql::RunsOf);
    q.Bind(1, player);
    while (q.Next()) runs.push_back({q.Int(0), q.Int(1), q.Int(2), q.Int(3), q.Text(4)});
  }
  for (const Run& run : runs)
    for (const auto& [board, period, value] : BoardsRaised(run.score, run.level, utc::Day(run.issued), run.daily))
      Query(c, sql::RaiseBest).Bind(1, board).Bind(2, period).Bind(3, player).Bind(4, value).Bind(5, run.created).Run();
}

} // namespace

bool SqliteStorage::IsBanned(std::int64_t player) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::IsBanned);
    q.Bind(1, player);
    return q.Next();
  });
}

// Answers from the token in one statement, with one lease, where PlayerOf followed by IsBanned
// would need two.
bool SqliteStorage::IsBannedToken(const std::string& tokenHash) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::IsBannedToken);
    q.Bind(1, tokenHash);
    return q.Next();
  });
}

SaveUsage SqliteStorage::SavesOf(std::int64_t player, const std::string& exceptName) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::SavesOf);
    q.Bind(1, player).Bind(2, exceptName);
    q.Next();
    return SaveUsage{q.Int(0), q.Int(1)};
  });
}

void SqliteStorage::KeepReplay(const std::string& replayKey, const std::string& compressed, std::int64_t now) {
  Write([&](SqliteConnection& c) {
    Savepoint t(c);
    // Bound as a blob, because compressed bytes are not valid text.
    Query(c, sql::KeepReplay).Bind(1, replayKey).BindBlob(2, compressed).Bind(3, now).Run();
    t.Commit();
  });
}

std::optional<std::string> SqliteStorage::KeptReplayOf(const std::string& replayKey) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<std::string> {
    Query q(c, sql::KeptReplayOf);
    q.Bind(1, replayKey);
    if (!q.Next()) return std::nullopt;
    return q.Blob(0);
  });
}

std::int64_t SqliteStorage::DropReplays(std::int64_t before) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query q(c, sql::DropReplays);
    q.Bind(1, before).Run();
    // Read straight after the delete, while the connection's change count still belongs to it.
    std::int64_t dropped = q.Changes();
    t.Commit();
    return dropped;
  });
}

std::vector<PlayerSummary> SqliteStorage::Players(const std::string& nameContains, std::int64_t limit) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    std::vector<PlayerSummary> out;
    Query q(c, sql::Players);
    q.Bind(1, nameContains).Bind(2, limit);
    while (q.Next()) out.push_back(ReadPlayer(q));
    return out;
  });
}

std::optional<PlayerDetail> SqliteStorage::Player(std::int64_t id) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<PlayerDetail> {
    // The four queries share one snapshot, so a run or save written in between cannot make the
    // parts disagree.
    ReadTransaction t(c);
    PlayerDetail detail;
    {
      Query q(c, sql::Player);
      q.Bind(1, id);
      if (!q.Next()) return std::nullopt;
      detail.player = ReadPlayer(q);
    }
    {
      Query q(c, sql::PlayerRuns);
      q.Bind(1, id);
      while (q.Next()) detail.runs.push_back(ReadStoredRun(q));
    }
    {
      Query q(c, sql::PlayerBests);
      q.Bind(1, id);
      while (q.Next()) detail.bests.push_back({q.Text(0), q.Text(1), q.Int(2), q.Int(3)});
    }
    Query q(c, sql::PlayerSaves);
    q.Bind(1, id);
    while (q.Next()) detail.saves.push_back({q.Text(0), q.Int(1), q.Int(2), q.Int(3)});
    return detail;
  });
}

bool SqliteStorage::Rename(std::int64_t player, const std::string& name) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query q(c, sql::ForceName);
    q.Bind(1, player).Bind(2, name).Run();
    bool renamed = q.Changes() > 0;
    t.Commit();
    return renamed;
  });
}

// Returns false for an unknown player, with nothing changed.
bool SqliteStorage::SetBanned(std::int64_t player, bool banned, std::int64_t now) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    {
      Query q(c, sql::Player);
      q.Bind(1, player);
      if (!q.Next()) return false;
    }
    if (banned) {
      Query(c, sql::Ban).Bind(1, player).Bind(2, now).Run();
    } else {
      Query(c, sql::Unban).Bind(1, player).Run();
      Query(c, sql::RevokeTokens).Bind(1, player).Run();
    }
    // Runs after the ban row is written or removed and in the same transaction, so it sees the new
    // state: a ban empties the player's bests, and lifting it builds them again from the stored
    // runs.
    RecomputeBestsOf(c, player);
    t.Commit();
    return true;
  });
}

std::optional<std::int64_t> SqliteStorage::RemoveRun(const std::string& replayKey) {
  return Write([&](SqliteConnection& c) -> std::optional<std::int64_t> {
    Savepoint t(c);
    std::int64_t player = 0;
    {
      Query q(c, sql::RunOwner);
      q.Bind(1, replayKey);
      if (!q.Next()) return std::nullopt;
      // The owner is read before the run is deleted, as it is needed afterwards to rebuild that
      // player's bests.
      player = q.Int(0);
    }
    Query(c, sql::DeleteReplay).Bind(1, replayKey).Run();
    Query(c, sql::DeleteRun).Bind(1, replayKey).Run();
    RecomputeBestsOf(c, player);
    t.Commit();
    return player;
  });
}

std::int64_t SqliteStorage::RecomputeBests() {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query(c, sql::ClearBests).Run();
    std::vector<std::int64_t> players;
    {
      Query q(c, sql::RankedPlayers);
      while (q.Next()) players.push_back(q.Int(0));
    }
    for (std::int64_t player : players) RecomputeBestsOf(c, player);
    // Every best was replaced: the counts are made again from them (sound whatever the triggers left).
    for (const char* text : {sql::ClearBestCounts, sql::ClearTieCounts, sql::FillBestCounts, sql::FillTieCounts})
      Query(c, text).Run();
    t.Commit();
    return std::int64_t(players.size());
  });
}

std::vector<KeptReplay> SqliteStorage::Replays(std::int64_t since, const std::string& after, std::int64_t limit) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    std::vector<KeptReplay> out;
    Query q(c, sql::Replays);
    q.Bind(1, since).Bind(2, after).Bind(3, limit);
    while (q.Next()) out.push_back({ReadStoredRun(q), q.Blob(7)});
    return out;
  });
}

bool SqliteStorage::Backup(const std::string& file, std::string& error) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    // Besides protecting an existing file, this makes sure that the removal after a failure only
    // meets a file created by this call. Failures are returned rather than thrown, so the pooled
    // connection is not discarded.
    if (std::filesystem::exists(file)) {
      error = file + " exists already";
      return false;
    }
    sqlite3* target = nullptr;
    int rc = sqlite3_open_v2(file.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
      // One step copies every page inside one read transaction: a consistent picture, while writers of
      // this and other processes go on (WAL lets them).
      sqlite3_backup* backup = sqlite3_backup_init(target, "main", c.Db(), "main");
      if (backup) {
        rc = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        // DONE is the step's success code, meaning no page is left to copy. It is turned into OK
        // so that one test covers all the outcomes below.
        rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
      } else {
        rc = sqlite3_errcode(target);
      }
    }
    // Must come before the close, since the message belongs to the target handle.
    if (rc != SQLITE_OK) error = std::string("backup: ") + (target ? sqlite3_errmsg(target) : sqlite3_errstr(rc));
    sqlite3_close(target);
    if (rc != SQLITE_OK) std::filesystem::remove(file);
    return rc == SQLITE_OK;
  });
}

// The rank in the result is 0; RankOf finds it from the value and time.
std::optional<BoardEntry> SqliteStorage::StandingOf(const std::string& board, const std::string& period,
                                                    std::int64_t player) {
  return WithConnection(pool_, [&](SqliteConnection& c) { return Standing(c, board, period, player); });
}

std::int64_t SqliteStorage::RankOf(const std::string& board, const std::string& period, std::int64_t value,
                                   std::int64_t time, std::int64_t player) {
  return WithConnection(pool_, [&](SqliteConnection& c) { return Rank(c, board, period, value, time, player); });
}

// Fills in only player, value and time. Rank stays 0 and the name empty; NamesOf looks up names
// for many players at once.
std::vector<BoardEntry> SqliteStorage::ScanBests(const std::string& board, const std::string& period,
                                                 std::int64_t afterPlayer, std::int64_t limit) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::ScanBests);
    q.Bind(1, board).Bind(2, period).Bind(3, afterPlayer).Bind(4, limit);
    std::vector<BoardEntry> entries;
    while (q.Next()) entries.push_back({0, q.Int(0), "", q.Int(1), q.Int(2)});
    return entries;
  });
}

std::vector<std::pair<std::int64_t, std::string>> SqliteStorage::NamesOf(const std::vector<std::int64_t>& players) {
  // Builds a JSON array such as [3,7,12] and binds it as one value, so a single cached statement
  // serves lists of any length. Numbers need no escaping, and no players gives [].
  std::string ids = "[";
  for (std::int64_t id : players) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  ids += "]";
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::NamesOf);
    q.Bind(1, ids);
    std::vector<std::pair<std::int64_t, std::string>> names;
    while (q.Next()) names.emplace_back(q.Int(0), q.Text(1));
    return names;
  });
}

bool SqliteStorage::KnowsDevice(const std::string& deviceHash) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::KnowsDevice);
    q.Bind(1, deviceHash);
    return q.Next();
  });
}

void SqliteStorage::SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires,
                                    std::int64_t now) {
  Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query(c, sql::DropExpiredCodes).Bind(1, now).Run();
    Query(c, sql::SetTransferCode).Bind(1, player).Bind(2, codeHash).Bind(3, expires).Run();
    t.Commit();
  });
}

std::optional<SignInResult> SqliteStorage::ClaimTransfer(const TransferClaim& claim) {
  return Write([&](SqliteConnection& c) -> std::optional<SignInResult> {
    Savepoint t(c);
    SignInResult result;
    {
      Query take(c, sql::TakeTransferCode);
      take.Bind(1, claim.codeHash).Bind(2, claim.now);
      if (!take.Next()) return std::nullopt;
      result.player = take.Int(0);
      take.Run();
    }
    {
      Query name(c, sql::PlayerName);
      name.Bind(1, result.player);
      if (!name.Next()) return std::nullopt;
      result.name = name.Text(0);
    }
    {
      Query banned(c, sql::IsBanned);
      banned.Bind(1, result.player);
      result.banned = banned.Next();
    }
    if (result.banned) return result; // rolled back: the device stays where it was
    // The device leaves whichever player it signed in as, this one included, and joins this one afresh.
    Query(c, sql::DropDeviceTokens).Bind(1, claim.deviceHash).Run();
    Query(c, sql::DropDevice).Bind(1, claim.deviceHash).Run();
    Query(c, sql::UnnameDevice).Bind(1, claim.deviceHash).Run();
    Query(c, sql::AddDevice).Bind(1, claim.deviceHash).Bind(2, result.player).Bind(3, claim.now).Run();
    if (claim.signOutOthers) {
      Query(c, sql::DropPlayerTokens).Bind(1, result.player).Run();
      Query(c, sql::DropOtherDevices).Bind(1, result.player).Bind(2, claim.deviceHash).Run();
      Query(c, sql::NameDevice).Bind(1, result.player).Bind(2, claim.deviceHash).Run();
    }
    Query(c, sql::AddToken)
        .Bind(1, claim.tokenHash)
        .Bind(2, result.player)
        .Bind(3, claim.now)
        .Bind(4, claim.deviceHash)
        .Run();
    Query(c, sql::PruneTokens).Bind(1, result.player).Bind(2, claim.tokensKept).Run();
    t.Commit();
    return result;
  });
}

bool SqliteStorage::ChooseName(std::int64_t player, const std::string& name, const std::string& nameKey,
                               const std::string& lookalikeKey) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    {
      Query holder(c, sql::NameHolder);
      holder.Bind(1, nameKey).Bind(2, lookalikeKey).Bind(3, player);
      if (holder.Next()) return false;
    }
    Query(c, sql::SetName).Bind(1, player).Bind(2, name).Bind(3, nameKey).Bind(4, lookalikeKey).Run();
    t.Commit();
    return true;
  });
}

std::int64_t SqliteStorage::FillLookalikeKeys(const std::function<std::string(const std::string& name)>& keyOf) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    std::vector<std::pair<std::int64_t, std::string>> names;
    {
      Query q(c, sql::NamesWithoutLookalikeKey);
      while (q.Next()) names.emplace_back(q.Int(0), q.Text(1));
    }
    for (const auto& [player, name] : names) Query(c, sql::SetLookalikeKey).Bind(1, player).Bind(2, keyOf(name)).Run();
    t.Commit();
    return std::int64_t(names.size());
  });
}

Ticket SqliteStorage::IssueTicket(const TicketIssue& issue) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Ticket ticket = issue.ticket;
    ticket.used = ticket.voided = false;
    ticket.rankedDaily = false;
    if (!ticket.daily.empty()) {
      Query unused(c, sql::UnusedRankedDaily);
      unused.Bind(1, ticket.player).Bind(2, ticket.daily);
      if (unused.Next()) {
        ticket.id = unused.Text(0);
        ticket.seed = std::uint32_t(unused.Int(1));
        ticket.documentsHash = unused.Text(2);
        ticket.issued = unused.Int(3);
        ticket.rankedDaily = true;
        return ticket; // nothing written: rolled back
      }
      Query ranked(c, sql::HasRankedDaily);
      ranked.Bind(1, ticket.player).Bind(2, ticket.daily);
      ticket.rankedDaily = !ranked.Next();
    }
    Query(c, sql::AddTicket)
        .Bind(1, ticket.id)
        .Bind(2, ticket.player)
        .Bind(3, std::int64_t(ticket.seed))
        .Bind(4, ticket.documentsHash)
        .Bind(5, ticket.issued)
        .Bind(6, ticket.daily)
        .Bind(7, ticket.rankedDaily ? 1 : 0)
        .Run();
    if (ticket.daily.empty()) {
      Query unused(c, sql::UnusedTicketsSince);
      unused.Bind(1, ticket.player).Bind(2, issue.unusedSince);
      // This ticket counts itself: it is voided once the player's earlier unused ones reach the limit.
      ticket.voided = unused.Next() && unused.Int(0) > issue.unusedPerDay;
    }
    if (ticket.voided) Query(c, sql::VoidTicket).Bind(1, ticket.id).Run();
    if (ticket.gift > 0) {
      Query last(c, sql::LastGift);
      last.Bind(1, ticket.player);
      // Granted before this ticket's own row counts: the player's earlier gifts decide.
      if (last.Next() && last.Int(0) > issue.giftSince) ticket.gift = 0;
    }
    if (ticket.gift > 0) Query(c, sql::SetGift).Bind(1, ticket.id).Bind(2, ticket.gift).Run();
    Query(c, sql::VoidOldTickets).Bind(1, ticket.player).Bind(2, issue.unusedKept).Run();
    t.Commit();
    return ticket;
  });
}

std::optional<Ticket> SqliteStorage::FindTicket(const std::string& id) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<Ticket> {
    Query q(c, sql::FindTicket);
    q.Bind(1, id);
    if (!q.Next()) return std::nullopt;
    return Ticket{id,        q.Int(0),      std::uint32_t(q.Int(1)), q.Text(2),     q.Int(3),
                  q.Text(4), q.Int(5) != 0, q.Int(6) != 0,           q.Int(7) != 0, q.Text(8),
                  q.Int(9)};
  });
}

// The answer is read back from the table instead of echoing the proposal, so callers that propose
// different seeds for one day use what is stored.
DailyGame SqliteStorage::DailyGameOf(const DailyGame& proposal, std::int64_t now) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query(c, sql::AddDailyGame)
        .Bind(1, proposal.day)
        .Bind(2, std::int64_t(proposal.seed))
        .Bind(3, proposal.documentsHash)
        .Bind(4, now)
        .Run();
    DailyGame game{proposal.day};
    {
      Query q(c, sql::FindDailyGame);
      q.Bind(1, proposal.day);
      if (!q.Next()) throw StorageError("daily game not stored");
      game.seed = std::uint32_t(q.Int(0));
      game.documentsHash = q.Text(1);
    }
    t.Commit();
    return game;
  });
}

std::optional<std::int64_t> SqliteStorage::RunOwner(const std::string& replayKey) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<std::int64_t> {
    Query q(c, sql::RunOwner);
    q.Bind(1, replayKey);
    if (!q.Next()) return std::nullopt;
    return q.Int(0);
  });
}

std::optional<std::int64_t> SqliteStorage::UploadOwner(const std::string& uploadHash) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<std::int64_t> {
    Query q(c, sql::UploadOwner);
    q.Bind(1, uploadHash);
    if (!q.Next()) return std::nullopt;
    return q.Int(0);
  });
}

namespace {
// Reads the columns the queue's statements answer, in their order.
Upload ReadUpload(Query& q) {
  Upload u;
  u.id = q.Text(0);
  u.player = q.Int(1);
  u.uploadHash = q.Text(2);
  u.gameKey = q.Text(3);
  u.priority = q.Int(4);
  u.ticks = q.Int(5);
  u.queued = q.Int(6);
  u.attempts = q.Int(7);
  u.done = q.Int(8);
  u.leaseUntil = q.Int(9);
  u.status = int(q.Int(10));
  u.answer = q.Text(11);
  return u;
}
} // namespace

std::optional<std::int64_t> SqliteStorage::GameOwner(const std::string& gameKey) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<std::int64_t> {
    Query q(c, sql::GameOwner);
    q.Bind(1, gameKey);
    if (!q.Next()) return std::nullopt;
    return q.Int(0);
  });
}

std::optional<Upload> SqliteStorage::UploadOfText(const std::string& uploadHash) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<Upload> {
    Query q(c, sql::UploadOfText);
    q.Bind(1, uploadHash);
    if (!q.Next()) return std::nullopt;
    return ReadUpload(q);
  });
}

std::optional<Upload> SqliteStorage::FindUpload(const std::string& id) {
  return WithConnection(pool_, [&](SqliteConnection& c) -> std::optional<Upload> {
    Query q(c, sql::FindUpload);
    q.Bind(1, id);
    if (!q.Next()) return std::nullopt;
    return ReadUpload(q);
  });
}

QueueLoad SqliteStorage::LoadOfQueue(std::int64_t player, std::int64_t since, std::int64_t priority) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::LoadOfQueue);
    q.Bind(1, player).Bind(2, since).Bind(3, priority);
    q.Next();
    return QueueLoad{q.Int(0), q.Int(1)};
  });
}

bool SqliteStorage::QueueUpload(const Upload& u) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query q(c, sql::QueueUpload);
    q.Bind(1, u.id).Bind(2, u.player).Bind(3, u.uploadHash).Bind(4, u.gameKey).BindBlob(5, u.replay);
    q.Bind(6, u.priority).Bind(7, u.ticks).Bind(8, u.queued).Run();
    t.Commit();
    return q.Changes() > 0;
  });
}

std::optional<Upload> SqliteStorage::TakeUpload(std::int64_t now, std::int64_t leaseMs, std::int64_t mostPriority) {
  bool waiting = WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::AnyUploadWaiting);
    q.Bind(1, now).Bind(2, mostPriority);
    return q.Next();
  });
  if (!waiting) return std::nullopt;
  return Write([&](SqliteConnection& c) -> std::optional<Upload> {
    Savepoint t(c);
    Query q(c, sql::TakeUpload);
    q.Bind(1, now).Bind(2, leaseMs).Bind(3, mostPriority);
    if (!q.Next()) return std::nullopt;
    Upload u = ReadUpload(q);
    u.replay = q.Blob(12);
    q.Next(); // the statement runs to its end before the savepoint is released
    t.Commit();
    return u;
  });
}

void SqliteStorage::FinishUpload(const std::string& id, int status, const std::string& answer, std::int64_t now) {
  Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query(c, sql::FinishUpload).Bind(1, id).Bind(2, now).Bind(3, status).Bind(4, answer).Run();
    t.Commit();
  });
}

std::int64_t SqliteStorage::DropUploads(std::int64_t before) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query q(c, sql::DropUploads);
    q.Bind(1, before).Run();
    t.Commit();
    return q.Changes();
  });
}

std::int64_t SqliteStorage::ServingProcesses(const std::string& process, std::int64_t now, std::int64_t since) {
  return Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query(c, sql::SeeProcess).Bind(1, process).Bind(2, now).Run();
    Query(c, sql::ForgetProcesses).Bind(1, now - 100 * (now - since)).Run();
    Query count(c, sql::CountProcesses);
    count.Bind(1, since);
    count.Next();
    std::int64_t processes = count.Int(0);
    count.Next();
    t.Commit();
    return processes;
  });
}

// Returns only after the commit, so a WasRefused call that starts later finds the row.
void SqliteStorage::RememberRefused(const std::string& hash, std::int64_t player, std::int64_t now) {
  Write([&](SqliteConnection& c) {
    Savepoint t(c);
    Query(c, sql::RememberRefused).Bind(1, hash).Bind(2, player).Bind(3, now).Run();
    t.Commit();
  });
}

bool SqliteStorage::WasRefused(const std::string& hash) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::WasRefused);
    q.Bind(1, hash);
    return q.Next();
  });
}

Refusals SqliteStorage::RefusalsSince(std::int64_t player, std::int64_t since) {
  return WithConnection(pool_, [&](SqliteConnection& c) {
    Query q(c, sql::RefusalsSince);
    q.Bind(1, player).Bind(2, since);
    q.Next();
    // Both numbers come from one row of one statement, so they describe the same moment.
    return Refusals{q.Int(0), q.Int(1)};
  });
}

std::unique_ptr<LimitCounts> SqliteStorage::OpenLimitCounts() {
  return std::make_unique<SqliteLimitCounts>(path_, settings_);
}

} // namespace pondle::server
