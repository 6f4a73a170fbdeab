/*
 * Keeps the game server's players, tokens, saves, runs, boards, tickets and upload queue in
 * PostgreSQL through libpq. A storage method hands a lambda to WithConnection, which leases a
 * session from the pool, runs the lambda and discards the session if it throws. Inside, statements
 * go through Run, which prepares, sends and waits under a deadline and returns the rows as text.
 * Work of several dependent statements opens a Transaction, which rolls back unless Commit is
 * reached, so an early return undoes what was written. The constructor brings the schema up to
 * date before other work can use the pool. The shared limit counts at the end use the same pool.
 */
#include "PostgresStorage.h"
#include "PostgresSql.h"
#include "Validation.h"
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libpq-fe.h>
#include <optional>
#include <poll.h>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace pondle::server {

namespace sql = postgres_sql;

namespace {

using Param = std::optional<std::string>; // none binds SQL NULL

// Values travel as text, and the server infers each parameter's type from the statement. There is
// no overload for double: one passed here would convert to std::int64_t and lose its fraction, so
// doubles go through Number instead.
Param P(const std::string& text) { return text; }
Param P(std::int64_t value) { return std::to_string(value); }

// A query's rows, freed with it.
class Rows {
public:
  // Takes ownership of the result. Count must be looked at before reading a row that may not be
  // there, as Text and Int do not check their indexes. A NULL column reads as an empty text or as
  // 0, since libpq answers an empty string for it.
  explicit Rows(PGresult* result) : result_(result) {}
  ~Rows() { PQclear(result_); }
  // The source is left with a null result, which PQclear ignores, so the rows are freed once.
  Rows(Rows&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  Rows(const Rows&) = delete;
  Rows& operator=(const Rows&) = delete;
  int Count() const { return PQntuples(result_); }
  std::string Text(int row, int column) const {
    return std::string(PQgetvalue(result_, row, column), std::size_t(PQgetlength(result_, row, column)));
  }
  std::int64_t Int(int row, int column) const { return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10); }

private:
  PGresult* result_;
};

} // namespace

// One session with the server, its statements prepared on first use. Every wait on the server is
// bounded: connecting by `pg_connect_timeout_ms`, each statement by `pg_statement_timeout_ms` (the server
// cancels a slow statement itself; a server that does not answer at all, frozen or cut off, is given up
// here and the session closed). TCP keepalives find a peer that vanished while the session sat idle.
class PostgresConnection {
public:
  PostgresConnection(const std::string& url, const Settings& settings)
      : limit_(settings.pg_statement_timeout_ms), statementTimeout_(std::chrono::milliseconds(limit_)) {
    // The URL comes last, so what it says itself wins over these defaults.
    std::string connectSeconds =
        std::to_string(std::max<std::int64_t>(2, (settings.pg_connect_timeout_ms + 999) / 1000));
    const char* keys[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    std::string userTimeout = std::to_string(std::max<std::int64_t>(1000, settings.pg_statement_timeout_ms));
    const char* values[] = {connectSeconds.c_str(), "1", "10", "5", "3", userTimeout.c_str(), url.c_str(), nullptr};
    // The 1 lets libpq expand the URL given as dbname into its separate settings. Keywords are
    // taken in array order and a later one replaces an earlier one, which is why the URL's place
    // at the end matters.
    conn_ = PQconnectStartParams(keys, values, 1);
    if (!conn_) throw StorageError("postgresql: cannot connect: out of memory");
    auto deadline = Clock::now() + std::chrono::milliseconds(settings.pg_connect_timeout_ms);
    // libpq asks that a connection just started be treated as if the last poll had said WRITING,
    // hence the first status. Each round waits for the direction libpq named and then lets it take
    // one step; the one deadline spans all rounds, so a slow handshake cannot stretch it.
    for (PostgresPollingStatusType status = PGRES_POLLING_WRITING;;) {
      if (PQstatus(conn_) == CONNECTION_BAD || status == PGRES_POLLING_FAILED) Abandon("cannot connect: ");
      if (status == PGRES_POLLING_OK) break;
      if (!WaitFor(status == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline))
        Abandon("cannot connect within " + std::to_string(settings.pg_connect_timeout_ms) + " ms", false);
      status = PQconnectPoll(conn_);
    }
    // Notices ("relation already exists, skipping") are no errors; they would only clutter the log.
    PQsetNoticeProcessor(
        conn_, [](void*, const char*) {}, nullptr);
    // In non-blocking mode a send that does not fit the socket's buffer is queued instead of
    // stalling the thread. Await then flushes the queue under its deadline.
    if (PQsetnonblocking(conn_, 1) != 0) Abandon("cannot make the session non-blocking: ");
    // Sent with the local limit already in force from the initialiser, so even this first
    // statement cannot wait without end.
    LimitStatements(true);
  }
  ~PostgresConnection() { PQfinish(conn_); }
  PostgresConnection(const PostgresConnection&) = delete;
  PostgresConnection& operator=(const PostgresConnection&) = delete;

  // Statements without values (schema, transaction control); several may be given at once.
  void Exec(const char* text) { Check(Await(PQsendQuery(conn_, text))); }

  // Prepares the statement the first time this session sees it and then runs it by name. The cache
  // is keyed by the address of `text`, not its characters, so the text must be a constant that
  // stays in place: a reused buffer would find the statement prepared for its former content.
  Rows Run(const char* text, const std::vector<Param>& params) {
    auto found = prepared_.find(text);
    if (found == prepared_.end()) {
      std::string name = "s" + std::to_string(prepared_.size());
      // The name enters the cache after the server has accepted the statement. A failed prepare
      // leaves the cache as it was, and the next try uses the same name again.
      Check(Await(PQsendPrepare(conn_, name.c_str(), text, 0, nullptr)));
      found = prepared_.emplace(text, name).first;
    }
    std::vector<const char*> values;
    for (const Param& p : params) values.push_back(p ? p->c_str() : nullptr);
    // The null lengths and formats mark every parameter as text, and the final 0 asks for text
    // results, which Rows parses. A text parameter ends at its first zero byte, so binary data has
    // to be encoded before it comes here.
    return Check(Await(
        PQsendQueryPrepared(conn_, found->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0)));
  }

  // Off for a migration, which may take long on a large table: then neither side limits a statement.
  void LimitStatements(bool on) {
    // The server reads the number as milliseconds and takes 0 as no limit. Outside a transaction
    // the setting lasts for the session, so a caller that turns the limit off must turn it on
    // again before the session returns to the pool.
    std::string set = "SET statement_timeout = " + std::to_string(on ? limit_ : 0);
    Exec(set.c_str());
    // The local limit changes after the server has answered, so the SET itself still runs under
    // the previous one.
    if (on)
      statementTimeout_ = std::chrono::milliseconds(limit_);
    else
      statementTimeout_.reset();
  }

  // False once the session failed or was given up: nothing more is sent on it.
  bool Usable() const { return usable_; }
  // Whether the server closed the session (as a restart does), not merely failed a statement or took too long.
  bool Lost() const { return closed_ || PQstatus(conn_) == CONNECTION_BAD; }
  // Statements answered on this session so far.
  std::int64_t Answered() const { return answered_; }

private:
  using Clock = std::chrono::steady_clock;

  // For a connection found broken while sending or reading. Setting closed_ makes Lost true, which
  // is what allows WithConnection to try the work again; a time-out goes to Abandon directly and
  // is not repeated.
  [[noreturn]] void Closed(const std::string& why) {
    closed_ = true;
    Abandon(why);
  }

  // Marks the session unusable and throws. The connection itself is closed by the destructor once
  // the pool lets go of it. Time-outs leave out libpq's message, since the deadline is kept here
  // and libpq knows nothing of it.
  [[noreturn]] void Abandon(const std::string& why, bool withServerMessage = true) {
    usable_ = false;
    throw StorageError("postgresql: " + why + (withServerMessage ? PQerrorMessage(conn_) : ""));
  }

  // Waits until the socket is ready for `events`; false at the deadline.
  bool WaitFor(short events, std::optional<Clock::time_point> deadline) {
    // A poll that ends early, by a signal or at the 60-second slice, goes round again and measures
    // the time left anew, so the total wait still ends at the deadline.
    for (;;) {
      int ms = -1;
      if (deadline) {
        // Rounded up, so a remainder of 0.4 ms waits 1 ms; rounded down it would count as 0 and
        // give up before the deadline.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) return false;
        // Waiting in slices of at most a minute keeps the value within an int however far away the
        // deadline is.
        ms = int(std::min<long long>(left, 60000));
      }
      pollfd fd{PQsocket(conn_), events, 0};
      int ready = poll(&fd, 1, ms);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
  }

  // Sends what was queued and collects the statement's results within the time-out: the first error,
  // otherwise the last result.
  PGresult* Await(int sent) {
    if (!sent) Closed("cannot send: ");
    std::optional<Clock::time_point> deadline;
    // One deadline covers sending and receiving together. Without a limit it stays empty and
    // WaitFor waits as long as it takes.
    if (statementTimeout_) deadline = Clock::now() + *statementTimeout_;
    auto timedOut = [&] { Abandon("no answer within " + std::to_string(statementTimeout_->count()) + " ms", false); };
    for (int flushed; (flushed = PQflush(conn_)) != 0;) {
      if (flushed < 0) Closed("cannot send: ");
      // Input is watched while sending too: a server blocked on writing to this side would stop
      // reading, and neither side would get further unless its output is taken in.
      if (!WaitFor(POLLIN | POLLOUT, deadline)) timedOut();
      if (!PQconsumeInput(conn_)) Closed("connection lost: ");
    }
    PGresult* kept = nullptr;
    for (;;) {
      // PQgetResult would block while libpq is busy, outside the deadline's reach. Waiting here
      // first means it is called when it can answer at once.
      while (PQisBusy(conn_)) {
        if (!WaitFor(POLLIN, deadline)) {
          PQclear(kept);
          timedOut();
        }
        if (!PQconsumeInput(conn_)) {
          PQclear(kept);
          Closed("connection lost: ");
        }
      }
      PGresult* next = PQgetResult(conn_);
      if (!next) return kept;
      // With several statements in one text, the first failure stays in `kept` and later results
      // are dropped. As long as all succeed, each result replaces the one before it.
      if (kept && !Succeeded(kept)) {
        PQclear(next); // an earlier statement failed: that is the error to report
      } else {
        PQclear(kept);
        kept = next;
      }
    }
  }

  static bool Succeeded(const PGresult* result) {
    ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }

  // Takes over the result on both paths: freed before the throw, or handed to Rows. A null result
  // counts as failed, since libpq reports a fatal status for it, and the message then comes from
  // the connection.
  Rows Check(PGresult* result) {
    if (!Succeeded(result)) {
      std::string why = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
      // The server ending the session (an operator's shutdown or restart, 57P..) or a connection fault (08...)
      // leaves nothing to send on.
      const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
      // A statement the server cancelled for running too long has state 57014, which does not
      // begin with 57P, so the session stays usable and a Transaction can still send its ROLLBACK.
      // State 57P01, an administrator's shutdown, matches and ends the session.
      if (state && (std::strncmp(state, "57P", 3) == 0 || std::strncmp(state, "08", 2) == 0)) {
        closed_ = true;
        usable_ = false;
      }
      PQclear(result);
      throw StorageError("postgresql: " + why);
    }
    // Counted for preparations and the session's own SET as well. WithConnection therefore
    // compares the count with its value at the start of the lease, not with zero.
    ++answered_;
    return Rows(result);
  }

  // Declared before statementTimeout_, whose initialiser reads it; members are initialised in the
  // order of declaration.
  std::int64_t limit_; // ms
  // Empty while statements are unlimited, as during a migration.
  std::optional<std::chrono::milliseconds> statementTimeout_;
  bool usable_ = true;
  bool closed_ = false; // the server closed the session (or the connection broke), as opposed to a time-out
  std::int64_t answered_ = 0;
  PGconn* conn_;
  // Statement text, by address, to its name on this session. A prepared statement belongs to its
  // session, so each connection keeps its own map.
  std::unordered_map<const char*, std::string> prepared_;
};

namespace {

// Begins on construction and rolls back on destruction unless Commit has succeeded. Early returns
// and exceptions thus undo the work without further code. It must not outlive the connection it
// refers to.
class Transaction {
public:
  Transaction(PostgresConnection& c, const char* begin = "BEGIN") : c_(c) { c_.Exec(begin); }
  ~Transaction() {
    if (done_ || !c_.Usable()) return; // a session given up is closed instead, which ends its transaction
    // The destructor may run while another exception is on its way, and a second one leaving it
    // would end the program. A failed ROLLBACK is dropped for that reason.
    try {
      c_.Exec("ROLLBACK");
    } catch (const StorageError&) {
    }
  }
  void Commit() {
    c_.Exec("COMMIT");
    // Set after the server has answered: if COMMIT throws, the destructor still tries a ROLLBACK
    // on a session that can be used.
    done_ = true;
  }

private:
  PostgresConnection& c_;
  bool done_ = false;
};

// The player's entry on a board, or none without a best there. The rank is left at 0, as counting
// it takes a second query; ReadBoard fills it in from Rank.
std::optional<BoardEntry> Standing(PostgresConnection& c, const std::string& board, const std::string& period,
                                   std::int64_t player) {
  Rows rows = c.Run(sql::StandingOf, {P(board), P(period), P(player)});
  if (rows.Count() == 0) return std::nullopt;
  return BoardEntry{0, player, rows.Text(0, 2), rows.Int(0, 0), rows.Int(0, 1)};
}

// Works from the value and time handed in and does not look up the player's best, so callers read
// that first and, where the two must agree, in the same snapshot. The statement has to answer one
// row.
std::int64_t Rank(PostgresConnection& c, const std::string& board, const std::string& period, std::int64_t value,
                  std::int64_t time, std::int64_t player) {
  return c.Run(sql::RankOf, {P(board), P(period), P(value), P(time), P(player)}).Int(0, 0);
}

// The rows of a board query (player, name, value, time), ranked from `firstRank` on.
std::vector<BoardEntry> Entries(const Rows& rows, std::int64_t firstRank, std::int64_t step) {
  // Ranks come from the position alone: with firstRank 9 and step -1 the rows get 9, 8, 7. The
  // query's order must therefore run the same way as `step`.
  std::vector<BoardEntry> entries;
  for (int i = 0; i < rows.Count(); ++i)
    entries.push_back({firstRank + step * i, rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2), rows.Int(i, 3)});
  return entries;
}

// Reads the entries next to `me` in one direction. Going up (step -1) the first row is the one
// just ahead, rank - 1. Going down the first row is the player itself and keeps its rank.
std::vector<BoardEntry> Neighbours(PostgresConnection& c, const char* text, const std::string& board,
                                   const std::string& period, const BoardEntry& me, std::int64_t limit,
                                   std::int64_t step) {
  Rows rows = c.Run(text, {P(board), P(period), P(me.value), P(me.time), P(me.player), P(limit)});
  return Entries(rows, step < 0 ? me.rank - 1 : me.rank, step);
}

// Gives `work` a leased connection and returns what it returns. The work may run a second time, so
// it must build its result inside the lambda rather than add to something outside. It should use
// helpers that take the connection: calling a public method of the storage from within would lease
// a second session while the first is held.
template <class Pool, class Work> auto WithConnection(Pool& pool, Work&& work) {
  for (int attempt = 0;; ++attempt) {
    // A failure to get a connection is thrown outside the try and reaches the caller without a
    // second attempt.
    auto lease = pool.Acquire();
    std::int64_t answered = lease->Answered();
    try {
      return work(*lease);
    } catch (...) {
      // Applies to every exception, also to one thrown by the work itself on a healthy session.
      // The price is one reconnect.
      lease.MarkBroken(); // a failed session may be mid-transaction or gone: open a fresh one next time
      // A pooled session the server closed while it sat idle (a restart) fails on its first statement,
      // before anything was done: the work runs once more, on a fresh session, instead of failing a request.
      // Its idle siblings were most likely closed with it: they are opened afresh too.
      if (attempt == 0 && lease->Answered() == answered && lease->Lost()) {
        pool.DropIdle();
        continue;
      }
      throw;
    }
  }
}

} // namespace

// The factory copies the settings but reads url_ through `this` whenever the pool opens a session,
// so url_ has to be set before and stay in place as long as the pool lives.
PostgresStorage::PostgresStorage(const std::string& url, const Settings& settings)
    : url_(url), pool_(std::size_t(settings.pool_size), std::chrono::milliseconds(settings.pool_wait_ms),
                       [this, settings] { return std::make_unique<PostgresConnection>(url_, settings); }) {
  WithConnection(pool_, [](PostgresConnection& c) {
    // Set before the transaction begins. If anything below throws, WithConnection drops the
    // session, so one without limits does not return to the pool.
    c.LimitStatements(false);
    Transaction t(c);
    // Comes before the version is read, so that servers starting together do not both find the old
    // version and apply the same migrations.
    c.Run(sql::MigrationLock, {});
    c.Exec(sql::VersionTable);
    std::int64_t version = c.Run(sql::CurrentVersion, {}).Int(0, 0);
    std::int64_t known = std::int64_t(std::size(sql::Migrations));
    // A database ahead of this program is refused before anything is changed.
    if (version > known)
      throw StorageError("the database is from a newer server (schema " + std::to_string(version) + ")");
    // Migration v leads from version v to v + 1. At version 3 with 5 known, entries 3 and 4 run
    // and record 4 and 5. All share one transaction, so a failing migration leaves the database at
    // the version it had. The order of the table must not change, since the index is the version.
    for (std::int64_t v = version; v < known; ++v) {
      c.Exec(sql::Migrations[v]);
      c.Run(sql::RecordVersion, {P(v + 1)});
    }
    t.Commit();
    c.LimitStatements(true);
  });
}

// Defined here because PostgresConnection is a complete type in this source, and destroying the
// pool destroys its connections.
PostgresStorage::~PostgresStorage() = default;

// Wraps the pool's own hold in the general ConnectionHold, so callers need not know the pool's
// type. The hold lasts as long as the returned pointer and must end before the storage does.
std::unique_ptr<ConnectionHold> PostgresStorage::HoldConnection() {
  struct Held : ConnectionHold {
    explicit Held(ConnectionPool<PostgresConnection>& pool) : hold(pool) {}
    ConnectionPool<PostgresConnection>::Hold hold;
  };
  return std::make_unique<Held>(pool_);
}

// Finds the device's player or creates one, then adds the new token in the same transaction, so a
// player is not left behind without the token that was asked for.
SignInResult PostgresStorage::SignIn(const SignInRequest& r) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    SignInResult result;
    Rows known = c.Run(sql::FindPlayer, {P(r.deviceHash)});
    if (known.Count() == 1) {
      result = {known.Int(0, 0), known.Text(0, 1), false};
    } else {
      // An unknown device that may not create a player gets the untouched default result, and
      // nothing is written.
      if (!r.mayCreate) return result;
      Rows created = c.Run(sql::CreatePlayer, {P(r.deviceHash), P(r.name.value_or(r.generatedName)), P(r.now)});
      // No row means the insert gave way to a player that is already there, which the branch below
      // then looks up.
      if (created.Count() == 1) {
        result = {created.Int(0, 0), created.Text(0, 1), true};
        c.Run(sql::AddDevice, {P(r.deviceHash), P(result.player), P(r.now)});
      } else {
        // Another server created the player a moment ago; its transaction has committed.
        Rows found = c.Run(sql::FindPlayer, {P(r.deviceHash)});
        // At PostgreSQL's default isolation each statement sees what was committed before it
        // began, so this second look can find a row the first one missed.
        if (found.Count() != 1) throw StorageError("player neither created nor found");
        result = {found.Int(0, 0), found.Text(0, 1), false};
      }
    }
    // For players that existed before, including one another server has just created. A new player
    // already received the name on insertion, and an unchanged name costs no write.
    if (r.name && !result.created && *r.name != result.name) {
      c.Run(sql::RenamePlayer, {P(result.player), P(*r.name)});
      result.name = *r.name;
    }
    c.Run(sql::AddToken, {P(r.tokenHash), P(result.player), P(r.now), P(r.deviceHash)});
    // Runs after the new token is added, so that token is among those weighed against tokensKept.
    c.Run(sql::PruneTokens, {P(result.player), P(r.tokensKept)});
    t.Commit();
    return result;
  });
}

// Answers the token's player, or none if the token is unknown or was last used before `usedSince`.
// A last use exactly at `usedSince` still counts.
std::optional<std::int64_t> PostgresStorage::PlayerOf(const std::string& tokenHash, std::int64_t usedSince,
                                                      std::int64_t now) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::int64_t> {
    Rows rows = c.Run(sql::PlayerOfToken, {P(tokenHash)});
    if (rows.Count() == 0) return std::nullopt;
    std::int64_t lastUsed = rows.Int(0, 1);
    if (lastUsed < usedSince) return std::nullopt;
    // The use is written down again once the recorded one is older than TokenUseRecordedMillis.
    // Frequent requests thus cost a read each and a write now and then, and the recorded time may
    // lag by that much.
    if (lastUsed < now - TokenUseRecordedMillis) c.Run(sql::TouchToken, {P(tokenHash), P(now)});
    return rows.Int(0, 0);
  });
}

std::optional<std::int64_t> PostgresStorage::FirstPlayerCreated() {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::int64_t> {
    Rows rows = c.Run(sql::FirstPlayerCreated, {});
    if (rows.Count() == 0) return std::nullopt;
    return rows.Int(0, 0);
  });
}

bool PostgresStorage::DropToken(const std::string& tokenHash) {
  return WithConnection(pool_,
                        [&](PostgresConnection& c) { return c.Run(sql::DropToken, {P(tokenHash)}).Count() > 0; });
}

// Has no result to return: a database that refuses the statement shows itself by the StorageError.
void PostgresStorage::CheckWrites(std::int64_t now) {
  WithConnection(pool_, [&](PostgresConnection& c) { c.Run(sql::CheckWrites, {P(now)}); });
}

std::optional<SaveRecord> PostgresStorage::LoadSave(std::int64_t player, const std::string& name) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<SaveRecord> {
    Rows rows = c.Run(sql::LoadSave, {P(player), P(name)});
    if (rows.Count() == 0) return std::nullopt;
    return SaveRecord{rows.Int(0, 0), rows.Text(0, 1), rows.Int(0, 2), rows.Int(0, 3)};
  });
}

SaveWriteResult PostgresStorage::StoreSave(const SaveWrite& w) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows rows = c.Run(sql::StoreSave, {P(w.player), P(w.name), P(w.bytesBase64), P(w.playedMinutes), P(w.now)});
    if (rows.Count() != 1) throw StorageError("save not stored");
    std::int64_t version = rows.Int(0, 0);
    // The statement answers the version it stored, and the one before is derived from it: an
    // answer of 5 is returned as 5 and 4.
    return SaveWriteResult{version, version - 1};
  });
}

void PostgresStorage::RememberDocuments(const std::string& hash, const std::string& documents, std::int64_t now) {
  WithConnection(pool_, [&](PostgresConnection& c) { c.Run(sql::RememberDocuments, {P(hash), P(documents), P(now)}); });
}

bool PostgresStorage::KnowsDocuments(const std::string& hash) {
  return WithConnection(pool_,
                        [&](PostgresConnection& c) { return c.Run(sql::KnowsDocuments, {P(hash)}).Count() > 0; });
}

bool PostgresStorage::HasRun(const std::string& replayKey) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return c.Run(sql::HasRun, {P(replayKey)}).Count() > 0; });
}

// Works in two steps: a transaction that stores the run with everything that depends on it, then a
// read-only one that looks up where the player stands. A replay key already stored or a ticket
// already taken is reported as a duplicate and leaves no trace.
RunRecordResult PostgresStorage::RecordRun(const RunRecord& run) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    RunRecordResult result;
    {
      Transaction t(c);
      Rows added = c.Run(sql::AddRun, {P(run.replayKey), P(run.player), P(run.documentsHash), P(run.score),
                                       P(run.level), P(run.ticks), P(run.now), P(run.ticket),
                                       P(std::int64_t(run.ranked ? 1 : 0)), P(run.uploadHash)});
      if (added.Count() == 0) {
        result.duplicate = true;
        return result; // rolled back: nothing changes
      }
      if (!run.ticket.empty()) {
        // A run that extends an earlier one takes over that run's ticket, so the statement also
        // names the run being extended. No row means the ticket could not be taken, and the run
        // added above is rolled back with it.
        Rows used = run.extends.empty() ? c.Run(sql::UseTicket, {P(run.ticket), P(run.replayKey)})
                                        : c.Run(sql::ExtendTicket, {P(run.ticket), P(run.replayKey), P(run.extends)});
        if (used.Count() == 0) {
          result.duplicate = true; // another run used the ticket first
          return result;
        }
        // The extended run stops being ranked in the same transaction in which its successor is
        // added, so the two are not both counted.
        if (!run.extends.empty()) c.Run(sql::UnrankRun, {P(run.extends)});
      }
      // The queued upload gets its answer, with status 200, together with the run. If the
      // transaction fails, the upload stays unfinished and can be taken again.
      if (!run.upload.empty())
        c.Run(sql::FinishUpload, {P(run.upload), P(run.now), P(std::int64_t(200)), P(run.answer)});
      // An unranked run is kept but raises no best, so there are no standings to report.
      if (!run.ranked) {
        t.Commit();
        return result;
      }
      for (const auto& [board, period, value] : BoardsRaised(run.score, run.level, run.day, run.daily))
        c.Run(sql::RaiseBest, {P(board), P(period), P(run.player), P(value), P(run.now)});
      t.Commit();
    }
    if (result.duplicate || !run.ranked) return result;
    // Ranked after the commit: the run's locks on its bests and buckets are never held for a count.
    Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    for (const auto& raised : BoardsRaised(run.score, run.level, run.day, run.daily)) {
      Rows best = c.Run(sql::BestOf, {P(raised.board), P(raised.period), P(run.player)});
      // The best may be gone again since the commit, for example when the player was banned in
      // between; that board is then left out.
      if (best.Count() == 0) continue;
      std::int64_t rank =
          run.countRanks ? Rank(c, raised.board, raised.period, best.Int(0, 0), best.Int(0, 1), run.player) : 0;
      result.ranks.push_back({raised.board, raised.period, rank, best.Int(0, 0), best.Int(0, 1)});
    }
    return result;
  });
}

// Answers the top of the board or, with `aroundMe`, the stretch around the player. A player
// without a best on this board gets the top page and an empty `me`.
BoardPage PostgresStorage::ReadBoard(const BoardQuery& query) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); // the page and `me` agree
    BoardPage page;
    if (query.player) {
      page.me = Standing(c, query.board, query.period, *query.player);
      if (page.me) page.me->rank = Rank(c, query.board, query.period, page.me->value, page.me->time, page.me->player);
    }
    if (query.aroundMe && page.me) {
      // The page holds ranks from max(1, rank - limit / 2) on, read by keyset from the player outwards.
      std::int64_t ahead = std::min(page.me->rank - 1, query.limit / 2);
      page.entries = Neighbours(c, sql::BoardAhead, query.board, query.period, *page.me, ahead, -1);
      std::reverse(page.entries.begin(), page.entries.end());
      std::vector<BoardEntry> from = Neighbours(c, sql::BoardFrom, query.board, query.period, *page.me,
                                                query.limit - std::int64_t(page.entries.size()), +1);
      page.entries.insert(page.entries.end(), from.begin(), from.end());
    } else {
      page.entries = Entries(c.Run(sql::BoardPage, {P(query.board), P(query.period), P(query.limit)}), 1, 1);
    }
    t.Commit();
    return page;
  });
}

namespace {

// Uses columns 0 to 6 in the order of StoredRun's fields, so each statement read through it must
// begin with these seven. Replays adds the replay itself as column 7.
StoredRun ReadStoredRun(const Rows& rows, int i) {
  return StoredRun{rows.Text(i, 0), rows.Int(i, 1), rows.Int(i, 2), rows.Int(i, 3),
                   rows.Int(i, 4),  rows.Int(i, 5), rows.Int(i, 6)};
}

PlayerSummary ReadPlayer(const Rows& rows, int i) {
  return PlayerSummary{rows.Int(i, 0), rows.Text(i, 1), rows.Int(i, 2), rows.Int(i, 3) != 0};
}

// Replays are binary and parameters are texts that end at a zero byte, so the bytes travel as two
// lower-case digits each: 0x4f becomes "4f". The loop takes them as unsigned, since a negative
// char would index outside the digits.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// The reverse of Hex, for lower-case digits: "4f" gives 4 << 4 | 15 = 79. It checks nothing, so
// the text must come from Hex or be written the same way. An odd last digit is ignored.
std::string Unhex(const std::string& text) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) out += char(value(text[i]) << 4 | value(text[i + 1]));
  return out;
}

// Raises the player's bests again from its runs in the order they were accepted: the same bests, with
// the same times, as the runs made when they came in (a banned player keeps none).
void RecomputeBestsOf(PostgresConnection& c, std::int64_t player) {
  // The caller must have a transaction open: between this line and the last raise the player's
  // bests are incomplete, and the commit is what keeps others from seeing that. Callers also run
  // BestsLock first, so that two recomputations do not mix.
  c.Run(sql::ClearBestsOf, {P(player)});
  // Depends on the ban being stored or lifted before this function is called.
  if (c.Run(sql::IsBanned, {P(player)}).Count() > 0) return;
  Rows runs = c.Run(sql::RunsOf, {P(player)});
  for (int i = 0; i < runs.Count(); ++i)
    for (const auto& [board, period, value] :
         BoardsRaised(runs.Int(i, 0), runs.Int(i, 1), utc::Day(runs.Int(i, 3)), runs.Text(i, 4)))
      c.Run(sql::RaiseBest, {P(board), P(period), P(player), P(value), P(runs.Int(i, 2))});
}

} // namespace

bool PostgresStorage::IsBanned(std::int64_t player) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return c.Run(sql::IsBanned, {P(player)}).Count() > 0; });
}

bool PostgresStorage::IsBannedToken(const std::string& tokenHash) {
  return WithConnection(pool_,
                        [&](PostgresConnection& c) { return c.Run(sql::IsBannedToken, {P(tokenHash)}).Count() > 0; });
}

// Measures the player's saves with `exceptName` left out, so a caller can judge a save about to be
// replaced without counting its old content.
SaveUsage PostgresStorage::SavesOf(std::int64_t player, const std::string& exceptName) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows rows = c.Run(sql::SavesOf, {P(player), P(exceptName)});
    return SaveUsage{rows.Int(0, 0), rows.Int(0, 1)};
  });
}

void PostgresStorage::KeepReplay(const std::string& replayKey, const std::string& compressed, std::int64_t now) {
  WithConnection(pool_, [&](PostgresConnection& c) {
    c.Run(sql::KeepReplay, {P(replayKey), P(Hex(compressed)), P(now)});
  });
}

// None means no replay is kept under the key, which is different from a kept one that is empty.
std::optional<std::string> PostgresStorage::KeptReplayOf(const std::string& replayKey) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::string> {
    Rows r = c.Run(sql::KeptReplayOf, {P(replayKey)});
    if (r.Count() == 0) return std::nullopt;
    return Unhex(r.Text(0, 0));
  });
}

std::int64_t PostgresStorage::DropReplays(std::int64_t before) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return c.Run(sql::DropReplays, {P(before)}).Int(0, 0); });
}

std::vector<PlayerSummary> PostgresStorage::Players(const std::string& nameContains, std::int64_t limit) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows rows = c.Run(sql::Players, {P(nameContains), P(limit)});
    std::vector<PlayerSummary> out;
    for (int i = 0; i < rows.Count(); ++i) out.push_back(ReadPlayer(rows, i));
    return out;
  });
}

std::optional<PlayerDetail> PostgresStorage::Player(std::int64_t id) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<PlayerDetail> {
    // The four queries read one snapshot, so a run stored meanwhile cannot show up in the bests
    // while missing from the list of runs.
    Transaction t(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    Rows player = c.Run(sql::Player, {P(id)});
    if (player.Count() == 0) return std::nullopt;
    PlayerDetail detail;
    detail.player = ReadPlayer(player, 0);
    Rows runs = c.Run(sql::PlayerRuns, {P(id)});
    for (int i = 0; i < runs.Count(); ++i) detail.runs.push_back(ReadStoredRun(runs, i));
    Rows bests = c.Run(sql::PlayerBests, {P(id)});
    for (int i = 0; i < bests.Count(); ++i)
      detail.bests.push_back({bests.Text(i, 0), bests.Text(i, 1), bests.Int(i, 2), bests.Int(i, 3)});
    Rows saves = c.Run(sql::PlayerSaves, {P(id)});
    for (int i = 0; i < saves.Count(); ++i)
      detail.saves.push_back({saves.Text(i, 0), saves.Int(i, 1), saves.Int(i, 2), saves.Int(i, 3)});
    t.Commit();
    return detail;
  });
}

// Sets the name without the lock and the search for another holder that ChooseName makes. False
// means no row matched the player.
bool PostgresStorage::Rename(std::int64_t player, const std::string& name) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    return c.Run(sql::ForceName, {P(player), P(name)}).Count() > 0;
  });
}

// Stores or lifts the ban and brings the boards in line within one transaction. An unknown player
// gives false and changes nothing.
bool PostgresStorage::SetBanned(std::int64_t player, bool banned, std::int64_t now) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    c.Run(sql::BestsLock, {});
    if (c.Run(sql::Player, {P(player)}).Count() == 0) return false;
    if (banned) {
      c.Run(sql::Ban, {P(player), P(now)});
    } else {
      c.Run(sql::Unban, {P(player)});
      c.Run(sql::RevokeTokens, {P(player)});
    }
    // Reads the ban as just written above: a banned player's bests are cleared, an unbanned
    // player's are rebuilt from the stored runs.
    RecomputeBestsOf(c, player);
    t.Commit();
    return true;
  });
}

std::optional<std::int64_t> PostgresStorage::RemoveRun(const std::string& replayKey) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::int64_t> {
    Transaction t(c);
    c.Run(sql::BestsLock, {});
    // The owner has to be read before the run is deleted; afterwards nothing would tell whose
    // bests to rebuild.
    Rows owner = c.Run(sql::RunOwner, {P(replayKey)});
    if (owner.Count() == 0) return std::nullopt;
    std::int64_t player = owner.Int(0, 0);
    c.Run(sql::DeleteReplay, {P(replayKey)});
    c.Run(sql::DeleteRun, {P(replayKey)});
    RecomputeBestsOf(c, player);
    t.Commit();
    return player;
  });
}

// Rebuilds all boards from the stored runs and returns the number of players gone through.
// Everything happens in one transaction, so readers see the old bests until the commit.
std::int64_t PostgresStorage::RecomputeBests() {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    c.Run(sql::BestsLock, {});
    c.Run(sql::ClearBests, {});
    Rows players = c.Run(sql::RankedPlayers, {});
    for (int i = 0; i < players.Count(); ++i) RecomputeBestsOf(c, players.Int(i, 0));
    // Every best was replaced: the counts are made again from them (sound whatever the trigger left).
    c.Exec(sql::RefillCounts);
    t.Commit();
    return std::int64_t(players.Count());
  });
}

// Reads a page at a time: the caller passes where the last page ended as `after`, and `limit`
// bounds how many replays are held in memory at once.
std::vector<KeptReplay> PostgresStorage::Replays(std::int64_t since, const std::string& after, std::int64_t limit) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows rows = c.Run(sql::Replays, {P(since), P(after), P(limit)});
    std::vector<KeptReplay> out;
    for (int i = 0; i < rows.Count(); ++i) out.push_back({ReadStoredRun(rows, i), Unhex(rows.Text(i, 7))});
    return out;
  });
}

bool PostgresStorage::Backup(const std::string&, std::string& error) {
  error = "PostgreSQL is backed up with its own tools: pg_dump --format=custom, restored with pg_restore";
  return false;
}

std::optional<BoardEntry> PostgresStorage::StandingOf(const std::string& board, const std::string& period,
                                                      std::int64_t player) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return Standing(c, board, period, player); });
}

std::int64_t PostgresStorage::RankOf(const std::string& board, const std::string& period, std::int64_t value,
                                     std::int64_t time, std::int64_t player) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return Rank(c, board, period, value, time, player); });
}

// For walking a whole board in pages: the last player of one page is the next call's
// `afterPlayer`. Rank stays 0 and the name empty, as neither is read here; NamesOf can supply
// names.
std::vector<BoardEntry> PostgresStorage::ScanBests(const std::string& board, const std::string& period,
                                                   std::int64_t afterPlayer, std::int64_t limit) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows rows = c.Run(sql::ScanBests, {P(board), P(period), P(afterPlayer), P(limit)});
    std::vector<BoardEntry> entries;
    for (int i = 0; i < rows.Count(); ++i) entries.push_back({0, rows.Int(i, 0), "", rows.Int(i, 1), rows.Int(i, 2)});
    return entries;
  });
}

// Sends all ids as one array literal, so the statement stays the same, and prepared once, for any
// number of players: 3, 14 and 15 become {3,14,15}, and none gives {}. Each name comes with its
// id, so callers need not rely on the order or on every id being found.
std::vector<std::pair<std::int64_t, std::string>> PostgresStorage::NamesOf(const std::vector<std::int64_t>& players) {
  std::string ids = "{";
  for (std::int64_t id : players) ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
  ids += "}";
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows rows = c.Run(sql::NamesOf, {P(ids)});
    std::vector<std::pair<std::int64_t, std::string>> names;
    for (int i = 0; i < rows.Count(); ++i) names.emplace_back(rows.Int(i, 0), rows.Text(i, 1));
    return names;
  });
}

bool PostgresStorage::KnowsDevice(const std::string& deviceHash) {
  return WithConnection(pool_,
                        [&](PostgresConnection& c) { return c.Run(sql::KnowsDevice, {P(deviceHash)}).Count() > 0; });
}

void PostgresStorage::SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires,
                                      std::int64_t now) {
  WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    c.Run(sql::DropExpiredCodes, {P(now)});
    c.Run(sql::SetTransferCode, {P(player), P(codeHash), P(expires)});
    t.Commit();
  });
}

// Moves a device to the player a transfer code belongs to. Each early return comes before Commit,
// so whatever taking the code changed is undone as well. A banned player is returned with `banned`
// set, so the caller can tell this from an unknown code.
std::optional<SignInResult> PostgresStorage::ClaimTransfer(const TransferClaim& claim) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<SignInResult> {
    Transaction t(c);
    Rows taken = c.Run(sql::TakeTransferCode, {P(claim.codeHash), P(claim.now)});
    if (taken.Count() != 1) return std::nullopt;
    SignInResult result;
    result.player = taken.Int(0, 0);
    Rows name = c.Run(sql::PlayerName, {P(result.player)});
    if (name.Count() != 1) return std::nullopt;
    result.name = name.Text(0, 0);
    result.banned = c.Run(sql::IsBanned, {P(result.player)}).Count() > 0;
    if (result.banned) return result; // rolled back: the device stays where it was
    // The device leaves whichever player it signed in as, this one included, and joins this one afresh.
    c.Run(sql::DropDeviceTokens, {P(claim.deviceHash)});
    c.Run(sql::UnnameDevice, {P(claim.deviceHash)});
    c.Run(sql::AddDevice, {P(claim.deviceHash), P(result.player), P(claim.now)});
    // Must come before AddToken: the token handed out below would otherwise be dropped with the
    // player's others. AddDevice has already run, so this device is the one that DropOtherDevices
    // is told to spare.
    if (claim.signOutOthers) {
      c.Run(sql::DropPlayerTokens, {P(result.player)});
      c.Run(sql::DropOtherDevices, {P(result.player), P(claim.deviceHash)});
      c.Run(sql::NameDevice, {P(result.player), P(claim.deviceHash)});
    }
    c.Run(sql::AddToken, {P(claim.tokenHash), P(result.player), P(claim.now), P(claim.deviceHash)});
    c.Run(sql::PruneTokens, {P(result.player), P(claim.tokensKept)});
    t.Commit();
    return result;
  });
}

// Gives the player a name if no holder is found for its two keys; false leaves everything as it
// was.
bool PostgresStorage::ChooseName(std::int64_t player, const std::string& name, const std::string& nameKey,
                                 const std::string& lookalikeKey) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    // Taken before looking for a holder. Without it two players could both find the name free and
    // both set it.
    c.Run(sql::NameLock, {});
    if (c.Run(sql::NameHolder, {P(nameKey), P(lookalikeKey), P(player)}).Count() > 0) return false;
    c.Run(sql::SetName, {P(player), P(name), P(nameKey), P(lookalikeKey)});
    t.Commit();
    return true;
  });
}

// Fills in keys for names that lack them and returns how many there were, so a later call finds
// nothing left to do. `keyOf` runs with the transaction open and the name lock taken, so a slow
// one holds up ChooseName.
std::int64_t PostgresStorage::FillLookalikeKeys(const std::function<std::string(const std::string& name)>& keyOf) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    c.Run(sql::NameLock, {});
    Rows names = c.Run(sql::NamesWithoutLookalikeKey, {});
    for (int i = 0; i < names.Count(); ++i)
      c.Run(sql::SetLookalikeKey, {P(names.Int(i, 0)), P(keyOf(names.Text(i, 1)))});
    t.Commit();
    return std::int64_t(names.Count());
  });
}

// Hands out a ticket and decides whether it is the ranked one of a daily game, whether it is
// voided at once and whether it carries a gift. The returned ticket can differ from the one
// proposed, so callers must use the returned one.
Ticket PostgresStorage::IssueTicket(const TicketIssue& issue) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Transaction t(c);
    Ticket ticket = issue.ticket;
    ticket.used = ticket.voided = ticket.rankedDaily = false;
    if (!ticket.daily.empty()) {
      Rows unused = c.Run(sql::UnusedRankedDaily, {P(ticket.player), P(ticket.daily)});
      // The player already has an unused ranked ticket for this daily game, and gets that one back
      // with its own id, seed and documents. Asking again thus does not use up a second one.
      if (unused.Count() == 1) {
        ticket.id = unused.Text(0, 0);
        ticket.seed = std::uint32_t(unused.Int(0, 1));
        ticket.documentsHash = unused.Text(0, 2);
        ticket.issued = unused.Int(0, 3);
        ticket.rankedDaily = true;
        return ticket; // nothing written
      }
    }
    // The seed is widened to 64 bits, so 4294967295 is stored as that number; reading narrows it
    // back without loss.
    std::vector<Param> values{P(ticket.id),     P(ticket.player), P(std::int64_t(ticket.seed)), P(ticket.documentsHash),
                              P(ticket.issued), P(ticket.daily)};
    // The statement answers a row if this became the ranked ticket of the day. If not, the ticket
    // is stored as an ordinary one by the next line, with the same values in the same order.
    if (!ticket.daily.empty()) ticket.rankedDaily = c.Run(sql::AddRankedDailyTicket, values).Count() == 1;
    if (!ticket.rankedDaily) c.Run(sql::AddTicket, values);
    // This ticket counts itself: it is voided once the player's earlier unused ones reach the limit.
    if (ticket.daily.empty())
      ticket.voided =
          c.Run(sql::UnusedTicketsSince, {P(ticket.player), P(issue.unusedSince)}).Int(0, 0) > issue.unusedPerDay;
    if (ticket.voided) c.Run(sql::VoidTicket, {P(ticket.id)});
    if (ticket.gift > 0) {
      Rows last = c.Run(sql::LastGift, {P(ticket.player)});
      // A last gift newer than `giftSince` cancels this one; one given exactly at that moment does
      // not.
      if (last.Count() == 1 && last.Int(0, 0) > issue.giftSince) ticket.gift = 0;
    }
    if (ticket.gift > 0) c.Run(sql::SetGift, {P(ticket.id), P(ticket.gift)});
    c.Run(sql::VoidOldTickets, {P(ticket.player), P(issue.unusedKept)});
    t.Commit();
    return ticket;
  });
}

std::optional<Ticket> PostgresStorage::FindTicket(const std::string& id) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<Ticket> {
    Rows r = c.Run(sql::FindTicket, {P(id)});
    if (r.Count() != 1) return std::nullopt;
    // Filled by position, so the order of the statement's columns, the fields of Ticket and this
    // list have to change together. The id is not read back but taken from the argument.
    return Ticket{id,           r.Int(0, 0),      std::uint32_t(r.Int(0, 1)), r.Text(0, 2),     r.Int(0, 3),
                  r.Text(0, 4), r.Int(0, 5) != 0, r.Int(0, 6) != 0,           r.Int(0, 7) != 0, r.Text(0, 8),
                  r.Int(0, 9)};
  });
}

// Offers the proposal and then reads back what is stored for the day. When several servers propose
// at once they all answer the stored game, so the seed and documents returned may not be the
// caller's own.
DailyGame PostgresStorage::DailyGameOf(const DailyGame& proposal, std::int64_t now) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    c.Run(sql::AddDailyGame, {P(proposal.day), P(std::int64_t(proposal.seed)), P(proposal.documentsHash), P(now)});
    Rows r = c.Run(sql::FindDailyGame, {P(proposal.day)});
    if (r.Count() != 1) throw StorageError("daily game not stored");
    return DailyGame{proposal.day, std::uint32_t(r.Int(0, 0)), r.Text(0, 1)};
  });
}

std::optional<std::int64_t> PostgresStorage::RunOwner(const std::string& replayKey) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::int64_t> {
    Rows r = c.Run(sql::RunOwner, {P(replayKey)});
    if (r.Count() == 0) return std::nullopt;
    return r.Int(0, 0);
  });
}

std::optional<std::int64_t> PostgresStorage::UploadOwner(const std::string& uploadHash) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::int64_t> {
    Rows r = c.Run(sql::UploadOwner, {P(uploadHash)});
    if (r.Count() == 0) return std::nullopt;
    return r.Int(0, 0);
  });
}

namespace {
// Reads the columns the queue's statements answer, in their order.
Upload ReadUpload(const Rows& r) {
  // The replay is not among these twelve columns and stays empty here; TakeUpload reads it from a
  // thirteenth, so that mere look-ups do not carry it.
  Upload u;
  u.id = r.Text(0, 0);
  u.player = r.Int(0, 1);
  u.uploadHash = r.Text(0, 2);
  u.gameKey = r.Text(0, 3);
  u.priority = r.Int(0, 4);
  u.ticks = r.Int(0, 5);
  u.queued = r.Int(0, 6);
  u.attempts = r.Int(0, 7);
  u.done = r.Int(0, 8);
  u.leaseUntil = r.Int(0, 9);
  u.status = int(r.Int(0, 10));
  u.answer = r.Text(0, 11);
  return u;
}
} // namespace

std::optional<std::int64_t> PostgresStorage::GameOwner(const std::string& gameKey) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<std::int64_t> {
    Rows r = c.Run(sql::GameOwner, {P(gameKey)});
    if (r.Count() == 0) return std::nullopt;
    return r.Int(0, 0);
  });
}

std::optional<Upload> PostgresStorage::UploadOfText(const std::string& uploadHash) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<Upload> {
    Rows r = c.Run(sql::UploadOfText, {P(uploadHash)});
    if (r.Count() == 0) return std::nullopt;
    return ReadUpload(r);
  });
}

std::optional<Upload> PostgresStorage::FindUpload(const std::string& id) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<Upload> {
    Rows r = c.Run(sql::FindUpload, {P(id)});
    if (r.Count() == 0) return std::nullopt;
    return ReadUpload(r);
  });
}

QueueLoad PostgresStorage::LoadOfQueue(std::int64_t player, std::int64_t since, std::int64_t priority) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows r = c.Run(sql::LoadOfQueue, {P(player), P(since), P(priority)});
    return QueueLoad{r.Int(0, 0), r.Int(0, 1)};
  });
}

// False when the statement added no row, so the caller can tell an upload that was not queued from
// a failure, which throws.
bool PostgresStorage::QueueUpload(const Upload& u) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    return c.Run(sql::QueueUpload, {P(u.id), P(u.player), P(u.uploadHash), P(u.gameKey), P(Hex(u.replay)),
                                    P(u.priority), P(u.ticks), P(u.queued)})
               .Count() > 0;
  });
}

// Takes one waiting upload on a lease that lasts `leaseMs`, or answers none.
std::optional<Upload> PostgresStorage::TakeUpload(std::int64_t now, std::int64_t leaseMs, std::int64_t mostPriority) {
  return WithConnection(pool_, [&](PostgresConnection& c) -> std::optional<Upload> {
    // A look without transaction or lock, so idle workers polling an empty queue do not hold each
    // other up. It is just a hint: another worker may take the upload before the lock is gained,
    // hence the second check below.
    if (c.Run(sql::AnyUploadWaiting, {P(now), P(mostPriority)}).Count() == 0) return std::nullopt;
    Transaction t(c);
    c.Run(sql::TakeLock, {});
    Rows r = c.Run(sql::TakeUpload, {P(now), P(leaseMs), P(mostPriority)});
    // Committed before the rows are read, which ends the lock early. The rows are already in this
    // process's memory and stay valid.
    t.Commit();
    if (r.Count() == 0) return std::nullopt;
    Upload u = ReadUpload(r);
    u.replay = Unhex(r.Text(0, 12));
    return u;
  });
}

void PostgresStorage::FinishUpload(const std::string& id, int status, const std::string& answer, std::int64_t now) {
  WithConnection(pool_, [&](PostgresConnection& c) {
    c.Run(sql::FinishUpload, {P(id), P(now), P(std::int64_t(status)), P(answer)});
  });
}

std::int64_t PostgresStorage::DropUploads(std::int64_t before) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return c.Run(sql::DropUploads, {P(before)}).Int(0, 0); });
}

// Records this process, drops those long silent and counts those seen since `since`. Recording
// comes first, so the caller's own process is there to be counted.
std::int64_t PostgresStorage::ServingProcesses(const std::string& process, std::int64_t now, std::int64_t since) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    c.Run(sql::SeeProcess, {P(process), P(now)});
    // Entries are kept for a hundred times the counting window: with now 1,000,000 and since
    // 999,000 the window is 1,000, and what was seen before 900,000 is dropped.
    c.Run(sql::ForgetProcesses, {P(now - 100 * (now - since))});
    return c.Run(sql::CountProcesses, {P(since)}).Int(0, 0);
  });
}

void PostgresStorage::RememberRefused(const std::string& hash, std::int64_t player, std::int64_t now) {
  WithConnection(pool_, [&](PostgresConnection& c) { c.Run(sql::RememberRefused, {P(hash), P(player), P(now)}); });
}

bool PostgresStorage::WasRefused(const std::string& hash) {
  return WithConnection(pool_, [&](PostgresConnection& c) { return c.Run(sql::WasRefused, {P(hash)}).Count() > 0; });
}

Refusals PostgresStorage::RefusalsSince(std::int64_t player, std::int64_t since) {
  return WithConnection(pool_, [&](PostgresConnection& c) {
    Rows r = c.Run(sql::RefusalsSince, {P(player), P(since)});
    return Refusals{r.Int(0, 0), r.Int(0, 1)};
  });
}

namespace {

// A PostgreSQL array literal of texts, each quoted.
std::string TextArray(const std::vector<BucketTake>& takes) {
  std::string out = "{";
  for (const BucketTake& t : takes) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (char ch : t.key) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  return out + "}";
}

std::string Number(double value) {
  // Seventeen significant digits bring any finite double back unchanged: 0.1 is sent as
  // 0.10000000000000001. The longest such text has 24 characters, so 32 are enough.
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// One field of each take, chosen by a pointer to member. The elements stand in the same order as
// in TextArray, so that the statement can match key, taken, rate and burst by position.
template <class Field> std::string NumberArray(const std::vector<BucketTake>& takes, Field field) {
  std::string out = "{";
  for (const BucketTake& t : takes) {
    if (out.size() > 1) out += ',';
    out += Number(t.*field);
  }
  return out + "}";
}

// The shared limits' counts in the database's unlogged tables, on the storage's connections: one statement
// takes from every bucket of a sync.
class PostgresLimitCounts : public LimitCounts {
public:
  explicit PostgresLimitCounts(ConnectionPool<PostgresConnection>& pool) : pool_(pool) {}

  std::vector<double> Take(const std::vector<BucketTake>& takes, double now) override {
    return WithConnection(pool_, [&](PostgresConnection& c) {
      Rows rows = c.Run(sql::TakeFromBuckets,
                        {TextArray(takes), NumberArray(takes, &BucketTake::taken),
                         NumberArray(takes, &BucketTake::rate), NumberArray(takes, &BucketTake::burst), Number(now)});
      // Rows may come back in another order than the takes, so levels are gathered by key and
      // answered in the order asked. A key that occurs twice gets the same level both times.
      std::unordered_map<std::string, double> levels;
      for (int i = 0; i < rows.Count(); ++i) levels[rows.Text(i, 0)] = std::strtod(rows.Text(i, 1).c_str(), nullptr);
      std::vector<double> answer;
      for (const BucketTake& t : takes) {
        auto found = levels.find(t.key);
        // A missing level is an error rather than a guess, as the caller matches the answers to
        // its takes by position.
        if (found == levels.end()) throw StorageError("postgresql: a bucket's take answered no level");
        answer.push_back(found->second);
      }
      return answer;
    });
  }

  std::vector<std::int64_t> Events(const std::string& key, std::int64_t since, std::int64_t most) override {
    return WithConnection(pool_, [&](PostgresConnection& c) {
      Rows rows = c.Run(sql::LimitEvents, {P(key), P(since), P(most)});
      std::vector<std::int64_t> times;
      for (int i = 0; i < rows.Count(); ++i) times.push_back(rows.Int(i, 0));
      return times;
    });
  }

  void AddEvent(const std::string& key, std::int64_t at, std::int64_t forgotten) override {
    WithConnection(pool_, [&](PostgresConnection& c) { c.Run(sql::AddLimitEvent, {P(key), P(at), P(forgotten)}); });
  }

  // The two statements are independent and each commits by itself: if the second fails, the full
  // buckets stay forgotten. The times come separately because buckets use a double and events
  // whole milliseconds.
  void Forget(double now, std::int64_t nowMillis) override {
    WithConnection(pool_, [&](PostgresConnection& c) {
      c.Run(sql::ForgetFullBuckets, {Number(now)});
      c.Run(sql::ForgetLimitEvents, {P(nowMillis)});
    });
  }

private:
  // Belongs to the storage, so these counts must be destroyed before it.
  ConnectionPool<PostgresConnection>& pool_;
};

} // namespace

std::unique_ptr<LimitCounts> PostgresStorage::OpenLimitCounts() { return std::make_unique<PostgresLimitCounts>(pool_); }

} // namespace pondle::server
