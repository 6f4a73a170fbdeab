/*
 * Runs the player's profile, saved games and scores against one SQLite connection, with
 * completions handed to the main-thread queue. Construction checks the file, rebuilds it when
 * damaged and always goes on to create the tables. Saved games are used through handles: an open
 * puts a copy of the chosen version in opened_, reads answer from that copy, and a commit writes a
 * new version and then updates the copy. Opening a saved game and reporting a score need an
 * earlier successful sign-in. Fault names are looked up as the work proceeds, so switching one
 * affects calls that are already queued, apart from the commit delay.
 */
#include "headless/LocalGameServices.h"
#include "headless/SqlStatement.h"
#include "headless/StoreRepair.h"
#include <cstdlib>
#include <filesystem>
#include <sqlite3.h>
#include <utility>

namespace pondle::headless {

namespace {

// Run at each start, so every statement must leave existing tables alone. The CHECK holds the
// profile to one row, and the (name, version) key lets several versions of one saved game stand
// side by side.
constexpr const char* Schema = R"sql(
CREATE TABLE IF NOT EXISTS profile (
  id INTEGER PRIMARY KEY CHECK (id = 1),
  name TEXT NOT NULL,
  created INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS saved_games (
  name TEXT NOT NULL,
  version INTEGER NOT NULL,
  bytes BLOB NOT NULL,
  modified INTEGER NOT NULL,
  played_ms INTEGER NOT NULL,
  PRIMARY KEY (name, version));
CREATE TABLE IF NOT EXISTS scores (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  board TEXT NOT NULL,
  score INTEGER NOT NULL,
  time INTEGER NOT NULL);
)sql";

// Bytes no record reader accepts: not UTF-8, not JSON.
const std::vector<std::uint8_t> SpoiledBytes = {0xFF, 0xFE, 0x00, '{', '"', 'l', 'a', 's', 't', 0xC3};

} // namespace

LocalGameServices::LocalGameServices(const std::string& path, platform::MainThreadQueue& mainThread,
                                     platform::Clock& clock, platform::Log& log, const std::vector<std::string>& faults)
    : mainThread_(mainThread), clock_(clock), log_(log), faults_(faults.begin(), faults.end()) {
  std::string file = path.empty() ? ":memory:" : path;
  // A damaged store is kept aside and rebuilt from what still reads, so that a damaged page neither hides
  // the player's record nor leaves every later launch to trip over the same damage.
  std::string damage = path.empty() ? std::string() : StoreRepair::Damage(path);
  // Rows are read out before the file is renamed, because Recover looks for it under its original
  // path. They wait in memory until the new store has its tables.
  StoreRepair::Salvage salvage;
  std::string repair;
  if (!damage.empty()) {
    salvage = StoreRepair::Recover(path);
    std::string aside = StoreRepair::AsideName(path, clock_.NowTicks());
    std::error_code ec;
    std::filesystem::rename(path, aside, ec);
    if (!ec && std::filesystem::exists(path + "-journal")) {
      // The journal belongs to the damaged file: left behind, it would be played into the new one.
      std::error_code journal;
      std::filesystem::rename(path + "-journal", aside + "-journal", journal);
      // A journal that cannot be moved is deleted, since SQLite would look for it beside the new
      // file under this same name.
      if (journal) std::filesystem::remove(path + "-journal", journal);
    }
    // The damaged file is still at the path when the rename fails, so the rebuilt store must not
    // be opened there.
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
    // SQLite can hand back a connection even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(db_);
    db_ = nullptr;
    sqlite3_open(":memory:", &db_);
  }
  // Waits up to two seconds for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db_, 2000);
  if (!Exec(Schema)) Fail("cannot create the tables");
  // Comes after the schema because the recovered rows need tables to go into.
  if (!repair.empty()) {
    log_.Error(repair);
    if (!salvage.Empty() && !StoreRepair::Restore(db_, salvage)) Fail("cannot put the recovered rows back");
  }
}

LocalGameServices::~LocalGameServices() { sqlite3_close(db_); }

void LocalGameServices::SetFault(const std::string& name, bool on) {
  if (on)
    faults_.insert(name);
  else
    faults_.erase(name);
}

// With pumps above 1 the queued step only posts the work again with one fewer: 3 means two passes
// that repost and a third that runs it. The weak pointer is tested before anything touches this
// object, which may be gone by then.
void LocalGameServices::Post(std::function<void()> work, int pumps) {
  std::weak_ptr<int> alive = alive_;
  mainThread_.Post([this, alive, pumps, work = std::move(work)]() mutable {
    if (alive.expired()) return;
    if (pumps > 1)
      Post(std::move(work), pumps - 1);
    else
      work();
  });
}

bool LocalGameServices::Exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void LocalGameServices::Fail(const std::string& what) {
  log_.Error("game services: " + what + ": " + sqlite3_errmsg(db_));
}

void LocalGameServices::Initialise(const ClientConfig& config) { savedGameClient_ = config.savedGames; }

void LocalGameServices::EnsureProfile() {
  // The fixed id 1 makes a second insert a duplicate that is ignored, so later sign-ins keep the
  // first name and creation time.
  SqlStatement insert(db_, "INSERT OR IGNORE INTO profile (id, name, created) VALUES (1, ?, ?)");
  if (!insert.Bind(1, std::string("Local player")).Bind(2, clock_.NowTicks()).Run()) Fail("cannot keep the profile");
}

void LocalGameServices::Authenticate(std::function<void(bool ok)> done) {
  Post([this, done = std::move(done)] {
    bool ok = !HasFault("signin-fail");
    if (ok) {
      EnsureProfile();
      signedIn_ = true;
    }
    if (done) done(ok);
  });
}

// Settles the name to a single stored version and copies it to `out`. With version 3 saved at tick
// 100 and version 4 at tick 200, it takes 4 and deletes 3; equal times go to the higher version. A
// name not yet stored is created as version 1 with no bytes.
bool LocalGameServices::OpenNow(const std::string& name, Opened& out) {
  // Takes the write lock at once, so no other connection can add a version between the pick and
  // the delete.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  bool ok = true;
  bool found = false;
  {
    SqlStatement pick(db_, "SELECT version, bytes, played_ms FROM saved_games WHERE name = ? "
                           "ORDER BY modified DESC, version DESC LIMIT 1");
    pick.Bind(1, name);
    if (pick.Next()) {
      found = true;
      out = {name, pick.Int(0), pick.Int(2), pick.Blob(1)};
    }
    // Tells a name with no rows from a query that failed; without it, an error would be taken for
    // a new game.
    ok = pick.Ok();
  }
  if (ok && found) {
    // Most recently saved wins: the other candidates go.
    SqlStatement drop(db_, "DELETE FROM saved_games WHERE name = ? AND version <> ?");
    ok = drop.Bind(1, name).Bind(2, out.version).Run();
  } else if (ok) {
    out = {name, 1, 0, {}};
    SqlStatement create(db_,
                        "INSERT INTO saved_games (name, version, bytes, modified, played_ms) VALUES (?, 1, ?, ?, 0)");
    ok = create.Bind(1, name).Bind(2, out.bytes).Bind(3, clock_.NowTicks()).Run();
  }
  // The insert reports true only the first time a name is added, so later opens of that name read
  // the stored bytes.
  if (ok && HasFault("save-corrupt") && corrupted_.insert(name).second) {
    // Only what this run reads is spoiled; the stored bytes stay as they are for the next run.
    out.bytes = SpoiledBytes;
  }
  if (ok && Exec("COMMIT")) return true;
  // Logged before the rollback, because sqlite3_errmsg describes the most recent call on the
  // connection.
  Fail("cannot open saved game " + name);
  Exec("ROLLBACK");
  return false;
}

void LocalGameServices::OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) {
  Post([this, name, done = std::move(done)] {
    Opened game;
    // OpenNow stands last so that a fault, a missing client or a signed-out player leaves the
    // store untouched.
    if (HasFault("open-fail") || !savedGameClient_ || !signedIn_ || !OpenNow(name, game)) {
      if (done) done(Status::Error, 0);
      return;
    }
    // Handles count up from 1 and are not reused, which leaves 0 free for the failed answer above.
    int handle = nextHandle_++;
    opened_[handle] = std::move(game);
    if (done) done(Status::Ok, handle);
  });
}

// Answers from the copy held for the handle, without a query: the bytes found by the open, or
// those of the last successful commit on it.
void LocalGameServices::ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) {
  Post([this, handle, done = std::move(done)] {
    auto it = opened_.find(handle);
    bool ok = it != opened_.end() && !HasFault("read-fail");
    if (done) done(ok ? Status::Ok : Status::Error, ok ? it->second.bytes : std::vector<std::uint8_t>());
  });
}

// Suppose two handles both opened version 1. The first commit deletes 1 and stores 2; the second
// finds no version 1 to delete and stores 3 beside 2. The next open then chooses between them.
bool LocalGameServices::CommitNow(Opened& game, const std::vector<std::uint8_t>& bytes, std::int64_t playedMs) {
  // One transaction: whatever stops it half-way (an error, the process dying) leaves the stored
  // version whole.
  if (!Exec("BEGIN IMMEDIATE")) return false;
  std::int64_t version = 0;
  bool ok;
  {
    // Must be read before the delete. With only version 1 stored it gives 2; after the delete it
    // would give 1 again, and another handle still holding 1 would then wipe out the new save
    // instead of conflicting with it.
    SqlStatement next(db_, "SELECT COALESCE(MAX(version), 0) + 1 FROM saved_games WHERE name = ?");
    next.Bind(1, game.name);
    if (next.Next()) version = next.Int(0);
    ok = next.Ok() && version > 0;
  }
  if (ok) {
    // The opened version is replaced; when another commit has replaced it already, the new version
    // stays beside that one as a conflict for the next open to settle.
    SqlStatement replace(db_, "DELETE FROM saved_games WHERE name = ? AND version = ?");
    ok = replace.Bind(1, game.name).Bind(2, game.version).Run();
  }
  if (ok && HasFault("commit-crash")) {
    log_.Error("game services: dying half-way through a commit (fault commit-crash)");
    // Ends the process without running destructors, so the connection is not closed and the
    // transaction stays unfinished, as if the process had been killed.
    std::_Exit(70);
  }
  if (ok && HasFault("commit-fail")) {
    log_.Error("game services: commit of " + game.name + " failed half-way (fault commit-fail)");
    // The old version is already deleted at this point, and the rollback below brings it back.
    ok = false;
  }
  if (ok) {
    SqlStatement insert(db_,
                        "INSERT INTO saved_games (name, version, bytes, modified, played_ms) VALUES (?, ?, ?, ?, ?)");
    ok = insert.Bind(1, game.name).Bind(2, version).Bind(3, bytes).Bind(4, clock_.NowTicks()).Bind(5, playedMs).Run();
    if (!ok) Fail("cannot commit saved game " + game.name);
  }
  if (ok && Exec("COMMIT")) {
    // The handle moves on only once the commit has succeeded. Its next commit then replaces the
    // version just written, while after a failure it still names the version that is stored.
    game.version = version;
    game.playedMs = playedMs;
    game.bytes = bytes;
    return true;
  }
  Exec("ROLLBACK");
  return false;
}

// The slow-commit fault is looked up when the call is made, the other commit faults when the work
// runs. The bytes are copied into the closure, so the caller may change its own buffer meanwhile.
void LocalGameServices::CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                                        std::function<void(Status)> done) {
  Post(
      [this, handle, bytes, playedTimeMs, done = std::move(done)] {
        auto it = opened_.find(handle);
        bool ok = it != opened_.end() && CommitNow(it->second, bytes, playedTimeMs);
        if (done) done(ok ? Status::Ok : Status::Error);
      },
      HasFault("commit-slow") ? SlowCommitPumps : 1);
}

// Answers at once, not through the queue; an unknown handle gives 0, as does a newly created game.
std::int64_t LocalGameServices::PlayedTimeMs(int handle) {
  auto it = opened_.find(handle);
  return it == opened_.end() ? 0 : it->second.playedMs;
}

void LocalGameServices::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                    std::function<void(bool ok)> done) {
  Post([this, score, leaderboardId, done = std::move(done)] {
    bool ok = false;
    if (signedIn_) {
      // Each report adds a row, even a repeated or lower score; choosing the best is left to
      // BestScores.
      SqlStatement insert(db_, "INSERT INTO scores (board, score, time) VALUES (?, ?, ?)");
      ok = insert.Bind(1, leaderboardId).Bind(2, score).Bind(3, clock_.NowTicks()).Run();
      if (!ok) Fail("cannot keep a score for " + leaderboardId);
    }
    if (done) done(ok);
  });
}

void LocalGameServices::ShowLeaderboards() {
  Post([this] {
    if (!signedIn_) {
      log_.Error("game services: the leaderboard screen needs a signed-in player");
      return;
    }
    if (showScreen)
      showScreen(BestScores(5));
    else
      log_.Info("game services: leaderboard screen requested; no screen to show it on");
  });
}

std::optional<LocalGameServices::SavedGame> LocalGameServices::Peek(const std::string& name) {
  // The ordering must match the one in OpenNow, or this would show a different version from the
  // one an open keeps.
  SqlStatement pick(db_, "SELECT bytes, modified, played_ms FROM saved_games WHERE name = ? "
                         "ORDER BY modified DESC, version DESC LIMIT 1");
  pick.Bind(1, name);
  if (!pick.Next()) return std::nullopt;
  return SavedGame{pick.Blob(0), pick.Int(1), pick.Int(2)};
}

std::vector<LocalGameServices::Board> LocalGameServices::Reports() {
  std::vector<Board> boards;
  // Sorting by board puts its rows next to each other, so comparing with the last board is enough
  // to group them; id keeps report order within it.
  SqlStatement all(db_, "SELECT board, score, time FROM scores ORDER BY board, id");
  while (all.Next()) {
    std::string id = all.Text(0);
    if (boards.empty() || boards.back().id != id) boards.push_back({id, {}});
    boards.back().scores.push_back({all.Int(1), all.Int(2)});
  }
  return boards;
}

std::vector<LocalGameServices::Board> LocalGameServices::BestScores(int perBoard) {
  std::vector<Board> boards;
  SqlStatement ids(db_, "SELECT DISTINCT board FROM scores ORDER BY board");
  while (ids.Next()) boards.push_back({ids.Text(0), {}});
  // Runs one query per board because the limit applies to each board separately.
  for (auto& board : boards) {
    SqlStatement best(db_, "SELECT score, time FROM scores WHERE board = ? ORDER BY score DESC, id LIMIT ?");
    best.Bind(1, board.id).Bind(2, std::int64_t(perBoard));
    while (best.Next()) board.scores.push_back({best.Int(0), best.Int(1)});
  }
  return boards;
}

nlohmann::json LocalGameServices::View(const std::string& saveName) {
  nlohmann::json view;
  view["signedIn"] = signedIn_;
  if (auto save = Peek(saveName)) {
    // Unreadable bytes show with replacement characters, so the view stays valid JSON text.
    std::string text(save->bytes.begin(), save->bytes.end());
    // Dumping a string that is not valid UTF-8 throws by default, so the text goes out with
    // replacements and is parsed back into a string.
    text = nlohmann::json::parse(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
               .get<std::string>();
    // Whole minutes, rounded down: 90000 ms shows as 1.
    view["save"] = {{"bytes", text}, {"playedMinutes", save->playedMs / 60000}};
  } else {
    view["save"] = nullptr;
  }
  nlohmann::json boards = nlohmann::json::object();
  for (auto& board : Reports()) {
    nlohmann::json list = nlohmann::json::array();
    for (auto& s : board.scores) list.push_back({{"score", s.score}, {"time", s.time}});
    boards[board.id] = std::move(list);
  }
  view["leaderboards"] = std::move(boards);
  return view;
}

} // namespace pondle::headless
