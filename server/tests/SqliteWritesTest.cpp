#include "Metrics.h"
#include "ServerFixture.h"
#include "SqliteStorage.h"
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

namespace pondle::server::testing {

// Holds the database file's write lock from a connection of its own, as another server process would.
class WriteLockHolder {
public:
  explicit WriteLockHolder(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~WriteLockHolder() { Release(); }
  void Release() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

private:
  sqlite3* db_ = nullptr;
};

SaveWrite Save(std::int64_t player, const std::string& bytes) { return SaveWrite{player, "game", 0, bytes, 1, 1000}; }

// Writes that queue while another one has the turn go to disk together, and each answers as if alone:
// one that fails (here a save for no player: a foreign key) fails by itself.
TEST(SqliteWrites, QueuedWritesShareOneCommitAndAFailingOneFailsAlone) {
  TestDatabase database("sqlite");
  Settings settings;
  SqliteStorage storage(database.url.substr(7), settings);
  std::int64_t player = storage.SignIn({"device-hash", std::nullopt, "Player 1", "token-hash"}).player;
  ASSERT_GT(player, 0);

  constexpr int Writers = 24, Failing = 7;
  std::vector<std::int64_t> versions(Writers, 0);
  std::vector<std::string> errors(Writers);
  std::uint64_t writesBefore = PoolMetrics::Process().writesCommitted, commitsBefore = PoolMetrics::Process().commits;
  {
    // Every write queues behind the lock; the writes then reach the disk in a few transactions.
    WriteLockHolder other(database.url.substr(7));
    std::vector<std::thread> threads;
    for (int i = 0; i < Writers; ++i)
      threads.emplace_back([&, i] {
        try {
          versions[i] =
              storage.StoreSave(Save(i == Failing ? player + 1000 : player, "save " + std::to_string(i))).version;
        } catch (const StorageError& e) {
          errors[i] = e.what();
        }
      });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    other.Release();
    for (auto& t : threads) t.join();
  }

  std::set<std::int64_t> handedOut;
  for (int i = 0; i < Writers; ++i) {
    if (i == Failing) continue;
    EXPECT_EQ(errors[i], "") << "write " << i;
    handedOut.insert(versions[i]);
  }
  EXPECT_NE(errors[Failing].find("FOREIGN KEY"), std::string::npos) << errors[Failing];
  EXPECT_EQ(handedOut.size(), std::size_t(Writers - 1));
  EXPECT_EQ(*handedOut.rbegin(), Writers - 1); // versions 1..23, each once: applied in turn, none lost
  std::uint64_t writes = PoolMetrics::Process().writesCommitted - writesBefore;
  std::uint64_t commits = PoolMetrics::Process().commits - commitsBefore;
  EXPECT_EQ(writes, std::uint64_t(Writers - 1));
  EXPECT_LT(commits, writes / 2) << "the queued writes were not committed together";

  // What was acknowledged is what a new process reads, and the failed write left nothing behind.
  SqliteStorage reopened(database.url.substr(7), settings);
  std::optional<SaveRecord> stored = reopened.LoadSave(player, "game");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, Writers - 1);
  EXPECT_FALSE(reopened.LoadSave(player + 1000, "game"));
}

// A write kept waiting for its turn past pool_wait_ms is refused (503) rather than waiting on; the write
// that has the turn waits for the lock as long as the busy wait allows, and lands.
TEST(SqliteWrites, AWriteThatWaitsTooLongIsRefusedAndOthersGoOn) {
  TestDatabase database("sqlite");
  Settings settings;
  settings.pool_wait_ms = 200;
  SqliteStorage storage(database.url.substr(7), settings);
  std::int64_t player = storage.SignIn({"device-hash", std::nullopt, "Player 1", "token-hash"}).player;

  std::string first, second;
  {
    WriteLockHolder other(database.url.substr(7));
    std::thread leader([&] { storage.StoreSave(Save(player, "first")); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the leader now waits for the lock
    auto asked = std::chrono::steady_clock::now();
    try {
      storage.StoreSave(Save(player, "second"));
    } catch (const StorageError& e) {
      second = e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1500));
    other.Release();
    leader.join();
  }
  EXPECT_NE(second, "");
  std::optional<SaveRecord> stored = storage.LoadSave(player, "game");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, 1);
  EXPECT_EQ(stored->bytesBase64, "first");
}

// The log is copied into the database file by a thread of its own, and however fast the writes come it
// starts over instead of growing: with a 16-page threshold a thousand commits of a page or two each keep
// it under 48 pages (without checkpoints it would hold a thousand and more). What was written reads back.
TEST(SqliteWrites, TheLogIsCopiedOffTheWritersPathAndStartsOver) {
  TestDatabase database("sqlite");
  std::string path = database.url.substr(7);
  Settings settings;
  settings.sqlite_checkpoint_pages = 16;
  std::uint64_t copiesBefore = PoolMetrics::Process().checkpoints.Count();
  std::string bytes(3000, 'b');
  std::int64_t player = 0;
  {
    SqliteStorage storage(path, settings);
    player = storage.SignIn({"device-hash", std::nullopt, "Player 1", "token-hash"}).player;
    std::uintmax_t largest = 0, setUp = std::filesystem::file_size(path + "-wal"); // the schema's first commit
    for (int i = 0; i < 1000; ++i) {
      storage.StoreSave(Save(player, bytes + std::to_string(i)));
      largest = std::max(largest, std::filesystem::file_size(path + "-wal"));
    }
    constexpr std::uintmax_t Frame = 24 + 4096, Header = 32;
    EXPECT_LE(largest, std::max(setUp, Header + 48 * Frame)) << "the log grew instead of starting over";
    // The thread's copies are asynchronous: wait for one to be counted.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PoolMetrics::Process().checkpoints.Count() == copiesBefore && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(PoolMetrics::Process().checkpoints.Count(), copiesBefore) << "the thread copied nothing";
    std::optional<SaveRecord> stored = storage.LoadSave(player, "game");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->version, 1000);
  }
  SqliteStorage reopened(path, settings);
  std::optional<SaveRecord> stored = reopened.LoadSave(player, "game");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->version, 1000);
  EXPECT_EQ(stored->bytesBase64, bytes + "999");
}

} // namespace pondle::server::testing
