// The device's game services as the native build keeps them: the device model over the SQLite store, with the
// faults pondle-sim injects.
#include "app/MemoryPlatform.h"
#include "engine/Engine.h"
#include "engine/Text.h"
#include "headless/FaultInjectingServices.h"
#include "services/StoreDamage.h"
#include "services/TempDir.h"
#include "ui/LeaderboardPanel.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace pondle;
using headless::FaultInjectingServices;
using headless::SqliteKeyValueStore;
using Status = platform::GameServices::Status;

namespace {

// Both helpers copy byte for byte, zeros included, so a text that goes through Commit and Read can
// be compared with ==.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Stores made by Make work on this fixture's queue, clock and log, so a test's local stores must
// go before the fixture does, as they do at the end of each test body. The path is built from dir
// and has to be declared after it. Some tests point path at another folder between rounds; Make,
// Launch and Stored then use the new file, while a store already made keeps the old one.
struct StoreTest : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.path + "/services.sqlite";
  platform::MainThreadQueue queue;
  platform::ManualClock clock;
  platform::CapturedLog log;

  // The services on the file, not yet signed in.
  std::unique_ptr<FaultInjectingServices> Make(const std::vector<std::string>& faults = {}) {
    return std::make_unique<FaultInjectingServices>(std::make_unique<SqliteKeyValueStore>(path, clock, log), queue,
                                                    clock, log, faults);
  }
  // A signed-in store on the file, as a launch of the game would have it.
  std::unique_ptr<FaultInjectingServices> Launch(const std::vector<std::string>& faults = {}) {
    // Sign-in completes in the pump, so without it the caller would get a store that is not yet
    // signed in. A fault given here is armed before the store's first call, which SetFault on a
    // launched store cannot do.
    auto store = Make(faults);
    platform::GameServices::ClientConfig config;
    config.savedGames = true;
    store->Initialise(config);
    store->Authenticate(nullptr);
    queue.Pump();
    return store;
  }
  // The completion writes to locals of this method, so the pump has to run before the return. A
  // status other than the expected one fails the test but does not stop it, and the handle is
  // still returned.
  int Open(FaultInjectingServices& store, Status expect = Status::Ok) {
    int handle = -1;
    Status status{};
    store.OpenSavedGame("save", [&](Status s, int h) { status = s, handle = h; });
    queue.Pump();
    EXPECT_EQ(status, expect);
    return handle;
  }
  // The status starts as Ok, so a completion that never came would look like success; the count of
  // calls rules that out, and a completion that came twice as well.
  Status Commit(FaultInjectingServices& store, int handle, const std::string& text, std::int64_t playedMs = 0) {
    Status status = Status::Ok;
    int calls = 0;
    store.CommitSavedGame(handle, Bytes(text), playedMs, [&](Status s) { status = s, ++calls; });
    queue.Pump();
    EXPECT_EQ(calls, 1);
    return status;
  }
  // The three outcomes stay apart: the text read, "<error>" for a refused read, and "<no
  // completion>" if the callback never ran. An empty saved game therefore reads as "" and cannot
  // be mistaken for a failure.
  std::string Read(FaultInjectingServices& store, int handle) {
    std::string text = "<no completion>";
    store.ReadSavedGame(handle,
                        [&](Status s, std::vector<std::uint8_t> b) { text = s == Status::Ok ? Text(b) : "<error>"; });
    queue.Pump();
    return text;
  }
  std::string Stored() {
    online::DeviceGameServices fresh(std::make_unique<SqliteKeyValueStore>(path, clock, log), queue, clock, log);
    auto save = fresh.Peek("save");
    return save ? Text(save->bytes) : "<none>";
  }
};

} // namespace

// Checks each call twice, before and after the pump: a completion that ran inside the call itself
// would fail the first check.
TEST_F(StoreTest, CompletionsWaitForThePumpAndAMissingNameOpensEmpty) {
  auto made = Make();
  FaultInjectingServices& store = *made;
  platform::GameServices::ClientConfig config;
  config.savedGames = true;
  store.Initialise(config);
  int signIns = 0;
  // One counter tells the cases apart: 1 is a single success, 2 would be a success reported twice
  // and 100 a refusal. The second pump below is there to bring out a repeated completion.
  store.Authenticate([&](bool ok) { signIns += ok ? 1 : 100; });
  EXPECT_EQ(signIns, 0);
  EXPECT_FALSE(store.IsAuthenticated());
  queue.Pump();
  queue.Pump();
  EXPECT_EQ(signIns, 1);
  EXPECT_TRUE(store.IsAuthenticated());

  bool opened = false;
  store.OpenSavedGame("save", [&](Status, int) { opened = true; });
  EXPECT_FALSE(opened);
  queue.Pump();
  EXPECT_TRUE(opened);
  // Opens the name a second time, now that the first open has created it; the saved game is still
  // empty and has no played time.
  int handle = Open(store);
  EXPECT_EQ(Read(store, handle), "");
  EXPECT_EQ(store.PlayedTimeMs(handle), 0);
  EXPECT_EQ(Stored(), ""); // created, empty, on the file
}

TEST_F(StoreTest, CommitKeepsBytesAndPlayedTimeAcrossLaunches) {
  {
    // The block closes this store before the next launch, so what the second one reads can only
    // have come from the file.
    auto store = Launch();
    int handle = Open(*store);
    EXPECT_EQ(Commit(*store, handle, "one", 60'000), Status::Ok);
    EXPECT_EQ(store->PlayedTimeMs(handle), 60'000);
    EXPECT_EQ(Commit(*store, handle, "two", 120'000), Status::Ok); // the handle names the committed version
  }
  auto store = Launch();
  int handle = Open(*store);
  EXPECT_EQ(Read(*store, handle), "two");
  EXPECT_EQ(store->PlayedTimeMs(handle), 120'000);
}

// The failed commit carries both new bytes and a new played time, and neither may reach the file:
// after it the store still has "one" and 60,000 ms, not "two" or 120,000.
TEST_F(StoreTest, FailedCommitLeavesThePreviousBytesWhole) {
  auto store = Launch();
  int handle = Open(*store);
  ASSERT_EQ(Commit(*store, handle, "one", 60'000), Status::Ok);
  store->SetFault("commit-fail", true);
  EXPECT_EQ(Commit(*store, handle, "two", 120'000), Status::Error);
  EXPECT_EQ(Stored(), "one");
  store->SetFault("commit-fail", false);
  // Opens again after the fault is cleared, so the bytes and played time come from a new handle
  // and not from the one the failed commit used.
  handle = Open(*store);
  EXPECT_EQ(Read(*store, handle), "one");
  EXPECT_EQ(store->PlayedTimeMs(handle), 60'000);
}

TEST_F(StoreTest, CrashHalfWayThroughACommitLeavesThePreviousBytesWhole) {
  {
    auto store = Launch();
    ASSERT_EQ(Commit(*store, Open(*store), "one"), Status::Ok);
  }
  // The block runs in a child process, which the injected fault ends with code 70 in the middle of
  // the commit. If Commit came back instead, exit(0) would give the wrong code and fail the test.
  // The parent then examines the file the child left; its own store was closed in the block above.
  EXPECT_EXIT(
      {
        auto store = Launch({"commit-crash"});
        Commit(*store, Open(*store), "two");
        std::exit(0);
      },
      ::testing::ExitedWithCode(70), "");
  // Drops the lines logged so far, so that the check below covers only the opening of the file in
  // Stored.
  log.TakeNew();
  EXPECT_EQ(Stored(), "one");
  EXPECT_TRUE(log.TakeNew().empty()); // the journal left behind is rolled back, not taken for damage
}

// The time stamp decides, not the order of the commits. With a shift of 60 the second commit is
// stamped a minute after the first and wins; with -3600 it is stamped an hour before it and loses,
// although it was made later.
TEST_F(StoreTest, MostRecentlySavedVersionWinsAConflict) {
  struct Case {
    const char* name;
    double secondCommitShift; // clock move before the second commit, seconds
    const char* winner;
  };
  for (Case c :
       {Case{"later commit, later stamp", 60, "second"}, Case{"later commit, clock set back", -3600, "first"}}) {
    SCOPED_TRACE(c.name);
    auto store = Launch();
    ASSERT_EQ(Commit(*store, Open(*store), "base"), Status::Ok);
    // Committing on the first handle makes the second one out of date, so the commit on that one
    // is kept as a rival version instead of replacing the first.
    int a = Open(*store);
    int b = Open(*store); // both opened from the same version
    ASSERT_EQ(Commit(*store, a, "first"), Status::Ok);
    clock.AdvanceSeconds(c.secondCommitShift);
    ASSERT_EQ(Commit(*store, b, "second"), Status::Ok);
    // Stored already picks the winner while both versions are still there; the open on the next
    // line has to come to the same answer.
    EXPECT_EQ(Stored(), c.winner);
    EXPECT_EQ(Read(*store, Open(*store)), c.winner);
    // The open settled the conflict: a commit on its handle replaces the one version left.
    int settled = Open(*store);
    ASSERT_EQ(Commit(*store, settled, "after"), Status::Ok);
    EXPECT_EQ(Stored(), "after");
    // Takes the shift back and moves two hours on, because both rounds use the same file. If the
    // first round starts at T, the second starts at T+7200, and its commit with the clock set back
    // is stamped T+3600, still later than anything from the first round.
    clock.AdvanceSeconds(-c.secondCommitShift + 7200);
  }
}

// Each fault is cleared before the next is set, so a failure can only come from the one under
// test. The last line shows that none of the refused calls changed the stored bytes.
TEST_F(StoreTest, FaultsFailTheirCall) {
  auto store = Launch();
  ASSERT_EQ(Commit(*store, Open(*store), "kept"), Status::Ok);

  store->SetFault("open-fail", true);
  Open(*store, Status::Error);
  store->SetFault("open-fail", false);

  int handle = Open(*store);
  store->SetFault("read-fail", true);
  EXPECT_EQ(Read(*store, handle), "<error>");
  store->SetFault("read-fail", false);

  auto refused = Make({"signin-fail"});
  // Starts as true, so the false expected below can only have come from the completion.
  bool answer = true;
  refused->Authenticate([&](bool ok) { answer = ok; });
  queue.Pump();
  EXPECT_FALSE(answer);
  EXPECT_FALSE(refused->IsAuthenticated());
  refused->OpenSavedGame("save", [&](Status s, int) { answer = s == Status::Ok; });
  queue.Pump();
  EXPECT_FALSE(answer); // no saved games without a signed-in player
  EXPECT_EQ(Stored(), "kept");
}

// The fault changes the bytes handed to the reader, not those in the file. That is why Stored,
// which goes through a model of its own, still finds the record between the spoiled read and the
// good one.
TEST_F(StoreTest, SaveCorruptSpoilsOnlyTheFirstReadOfARun) {
  const std::string record = R"({"lastReward":5})";
  {
    auto store = Launch();
    ASSERT_EQ(Commit(*store, Open(*store), record), Status::Ok);
  }
  {
    auto store = Launch({"save-corrupt"});
    std::string spoiled = Read(*store, Open(*store));
    EXPECT_NE(spoiled, record);
    EXPECT_EQ(Stored(), record);                   // the stored bytes are untouched
    EXPECT_EQ(Read(*store, Open(*store)), record); // once per run
  }
  auto next = Launch(); // the next run, without the fault
  EXPECT_EQ(Read(*next, Open(*next)), record);
}

TEST_F(StoreTest, LeaderboardsKeepEveryReportOfASignedInPlayer) {
  auto signedOut = Make();
  bool kept = true;
  signedOut->ReportScore(99, "score", [&](bool ok) { kept = ok; });
  signedOut->ShowLeaderboards();
  queue.Pump();
  EXPECT_FALSE(kept);
  // The last line in the log is the one from ShowLeaderboards, which also refuses to work without
  // a player.
  EXPECT_NE(log.TakeNew().back().text.find("needs a signed-in player"), std::string::npos);
  // Closes the signed-out services before the next launch opens the same file.
  signedOut.reset();

  auto store = Launch();
  // The four reports are stamped a minute apart. The two scores of 50 thus have different times,
  // which the tie check below depends on.
  for (std::int64_t score : {30, 50, 10, 50}) {
    store->ReportScore(score, "score", nullptr);
    queue.Pump(); // a report is stamped when the store takes it
    clock.AdvanceSeconds(60);
  }
  store->ReportScore(2, "level", nullptr);
  queue.Pump();
  // Boards come ordered by id, "level" before "score", though "score" was reported first. Within a
  // board the scores keep the order of the reports, so index 2 is the 10.
  auto reports = store->Model().Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, "level");
  ASSERT_EQ(reports[1].scores.size(), 4u);
  EXPECT_EQ(reports[1].scores[2].score, 10);

  // Of 30, 50, 10 and 50 the best three are 50, 50 and 30; the 10 drops out.
  auto best = store->Model().BestScores(3);
  ASSERT_EQ(best[1].scores.size(), 3u);
  EXPECT_EQ(best[1].scores[0].score, 50);
  EXPECT_LT(best[1].scores[0].time, best[1].scores[1].time); // equal scores: the earlier first
  EXPECT_EQ(best[1].scores[2].score, 30);

  // The save is null because this test never opened a saved game: signing in and reporting scores
  // do not create one.
  auto view = store->Model().View("save");
  EXPECT_TRUE(view["signedIn"].get<bool>());
  EXPECT_TRUE(view["save"].is_null());
  EXPECT_EQ(view["leaderboards"]["score"].size(), 4u);
  EXPECT_EQ(view["leaderboards"]["level"][0]["score"], 2);
}

TEST_F(StoreTest, LeaderboardScreenShowsBestScoresAndCloses) {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine(bundle);
  auto store = Launch();
  // The panel is built from the model's reports and the clock at the moment the screen opens, not
  // when it was asked for. The callback refers to the engine, the store and the clock, so they
  // must outlive any pump that can run it.
  store->Model().showScreen = [&](const std::vector<online::ReportedBoard>&) {
    LeaderboardPanel::Show(
        engine, online::Leaderboards::FromReports(store->Model().Reports(), clock.NowTicks(), "score", "level"));
  };
  store->ReportScore(120, "score", nullptr);
  // Pumped before the clock moves, so that this score is stamped 2024-01-01, where the clock
  // starts, and not with the second score on 29 February.
  queue.Pump();
  clock.AdvanceSeconds((31 + 28) * 86400.0 + 13.5 * 3600); // leap day of 2024, 13:30
  store->ReportScore(480, "score", nullptr);
  store->ShowLeaderboards();
  EXPECT_EQ(engine.FindObject("Leaderboard.panel"), nullptr); // the screen opens later, like any answer
  queue.Pump();
  auto text = [&](const std::string& name) {
    auto* object = engine.FindObject(name);
    return object && object->ActiveInHierarchy() && object->GetComponent<engine::Text>()
               ? object->GetComponent<engine::Text>()->text
               : "<none>";
  };
  // this device's games, best first, the best one the player's own
  EXPECT_EQ(text("Leaderboard.rows[0].rank") + text("Leaderboard.rows[0].name") + text("Leaderboard.rows[0].score") +
                text("Leaderboard.rows[0].when"),
            "1.You4802024-02-29");
  EXPECT_EQ(text("Leaderboard.rows[1].score") + " " + text("Leaderboard.rows[1].when"), "120 2024-01-01");
  EXPECT_EQ(text("Leaderboard.rows[2].score"), "<none>");
  // today's board holds only the leap day's game
  ASSERT_TRUE(engine.PressControl("Leaderboard.period.day"));
  engine.Frame(0.016f);
  EXPECT_EQ(text("Leaderboard.rows[0].score") + " " + text("Leaderboard.rows[0].when"), "480 13:30");
  EXPECT_EQ(text("Leaderboard.rows[1].score"), "<none>");
  // No score was reported to this board, so it shows the message for an empty list.
  ASSERT_TRUE(engine.PressControl("Leaderboard.board.level"));
  engine.Frame(0.016f);
  EXPECT_EQ(text("Leaderboard.empty"), "No scores yet");
  ASSERT_TRUE(engine.PressControl("Leaderboard.close"));
  engine.Frame(0.016f);
  EXPECT_EQ(engine.FindObject("Leaderboard.panel"), nullptr);
  EXPECT_EQ(engine.FindObject("Leaderboard.close"), nullptr);
}

namespace {

// The files kept aside beside `path`.
std::vector<std::string> KeptAside(const std::string& path) {
  std::vector<std::string> kept;
  auto dir = std::filesystem::path(path).parent_path();
  for (auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().filename().string().rfind("services.sqlite.damaged-", 0) == 0) kept.push_back(entry.path());
  return kept;
}

} // namespace

TEST_F(StoreTest, DamagedStoreIsKeptAsideAndRebuiltFromTheRowsThatStillRead) {
  const std::string record = R"({"lastReward":5})";
  constexpr int Reports = int(online::DeviceGameServices::KeptReports); // a full board, over several pages
  int round = 0;
  // Each round saves a record, fills the score board, damages the closed file and launches twice:
  // the first launch has to repair the store and the second must find nothing to repair.
  for (const auto& damage : test::Damages()) {
    SCOPED_TRACE(damage.name);
    path = dir.path + "/" + std::to_string(++round) + "/services.sqlite";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
      auto store = Launch();
      ASSERT_EQ(Commit(*store, Open(*store), record, 60'000), Status::Ok);
    }
    test::AddReports(path, "score", Reports);
    // The name is the index SQLite makes by itself for the key of the entries table; it tells the
    // helper which index to hit when a damage is aimed at one.
    test::Damage(path, damage, "sqlite_autoindex_entries_1");
    // Taken before the launch, as the repair replaces the file at this path; the copy set aside is
    // compared with these bytes.
    auto damaged = test::ReadBytes(path);
    log.TakeNew();

    auto store = Launch();
    auto lines = log.TakeNew();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].error);
    EXPECT_NE(lines[0].text.find("is damaged"), std::string::npos) << lines[0].text;
    EXPECT_NE(lines[0].text.find("(services"), std::string::npos) << lines[0].text;
    auto kept = KeptAside(path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::ReadBytes(kept[0]), damaged); // kept as it was found
    EXPECT_NE(lines[0].text.find(kept[0]), std::string::npos) << lines[0].text;

    // The record is found, not replaced by an empty saved game.
    int handle = Open(*store);
    EXPECT_EQ(Read(*store, handle), record);
    EXPECT_EQ(store->PlayedTimeMs(handle), 60'000);
    auto boards = store->Model().Reports();
    // How many reports survive depends on the pages that were hit, even down to no board at all.
    // What holds for every damage is the upper limit: the rebuild must not bring back a report
    // twice.
    std::size_t scores = boards.empty() ? 0 : boards[0].scores.size();
    EXPECT_LE(scores, std::size_t(Reports));
    if (damage.name == "primary-key index page" || damage.name == "overwritten header" ||
        damage.name == "schema format of no version") {
      EXPECT_EQ(scores, std::size_t(Reports)); // the table's own pages are whole
    }

    // The rebuilt store is sound: the next launch finds nothing wrong and the record again.
    store.reset();
    store = Launch();
    EXPECT_TRUE(log.TakeNew().empty());
    EXPECT_EQ(Read(*store, Open(*store)), record);
    // Still one file aside, so the second launch did not take the rebuilt store for damaged.
    EXPECT_EQ(KeptAside(path).size(), 1u);
  }
}

TEST_F(StoreTest, StoreThatNothingReadsStartsEmptyWithAnErrorLine) {
  struct Case {
    const char* name;
    // Edits the bytes of a store that was sound and held a save, in memory; the loop below then
    // writes them back over the file.
    std::function<void(std::vector<unsigned char>&)> spoil;
  };
  const Case cases[] = {
      {"zero bytes", [](auto& b) { b.clear(); }},
      {"not a database", [](auto& b) { b.assign(3000, 'x'); }},
      {"first page gone", [](auto& b) { std::fill(b.begin(), b.begin() + 4096, 0xEE); }},
      // a sound database whose entries table is another's: every read and write of every launch failed
      {"an entries table of other columns",
       [this](auto& b) {
         // Built outside the round's folder, then read as bytes once closed, so that the whole
         // file at path is swapped for a valid database with the wrong columns.
         std::string other = dir.path + "/other.sqlite";
         sqlite3* db = nullptr;
         sqlite3_open(other.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE entries (name TEXT, data BLOB); INSERT INTO entries VALUES ('a', 'b');",
                      nullptr, nullptr, nullptr);
         sqlite3_close(db);
         b = test::ReadBytes(other);
       }},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    path = dir.path + "/" + std::to_string(++round) + "/services.sqlite";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    {
      auto store = Launch();
      ASSERT_EQ(Commit(*store, Open(*store), "kept"), Status::Ok);
    }
    auto bytes = test::ReadBytes(path);
    c.spoil(bytes);
    test::WriteBytes(path, bytes);
    log.TakeNew();

    auto store = Launch();
    auto lines = log.TakeNew();
    // One error line is expected in every case, the file of zero bytes included: a store that has
    // lost its contents is reported and not taken for a first launch.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].error);
    EXPECT_NE(lines[0].text.find("nothing in it still reads"), std::string::npos) << lines[0].text;
    EXPECT_EQ(KeptAside(path).size(), 1u);
    EXPECT_EQ(Read(*store, Open(*store)), ""); // a fresh saved game
    store.reset();
    // The store made here is dropped at once; the launch only has to show that the new, empty
    // store opens without a word in the log.
    Launch();
    EXPECT_TRUE(log.TakeNew().empty());
  }
}

namespace {

// A store file as the game's earlier native services wrote it: a profile, two candidate versions of one saved game
// (a commit from an out-of-date handle beside the stored one) and reports to two boards.
void WriteEarlierStore(const std::string& path) {
  // The numbers are chosen for the checks in the test below. Version 3 was saved at 900, after
  // version 2 at 500, so it should win, and its 180,000 ms make 3 minutes. The "score" board gets
  // 30, 70 and 50 in that order, with a "level" report in between, so neither sorting by score nor
  // mixing the boards would pass.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  const char* sql = R"sql(
CREATE TABLE profile (id INTEGER PRIMARY KEY CHECK (id = 1), name TEXT NOT NULL, created INTEGER NOT NULL);
CREATE TABLE saved_games (name TEXT NOT NULL, version INTEGER NOT NULL, bytes BLOB NOT NULL,
  modified INTEGER NOT NULL, played_ms INTEGER NOT NULL, PRIMARY KEY (name, version));
CREATE TABLE scores (id INTEGER PRIMARY KEY AUTOINCREMENT, board TEXT NOT NULL, score INTEGER NOT NULL,
  time INTEGER NOT NULL);
INSERT INTO profile VALUES (1, 'Local player', 1234);
INSERT INTO saved_games VALUES ('save', 2, CAST('older' AS BLOB), 500, 60000);
INSERT INTO saved_games VALUES ('save', 3, CAST('{"lastReward":5}' AS BLOB), 900, 180000);
INSERT INTO scores (board, score, time) VALUES ('score', 30, 10), ('level', 2, 11), ('score', 70, 12),
  ('score', 50, 13);
)sql";
  ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
}

} // namespace

TEST_F(StoreTest, AStoreOfTheEarlierLayoutKeepsItsRecordReportsAndProfile) {
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "with its header overwritten" : "sound");
    path = dir.path + (damaged ? "/damaged" : "/sound") + "/services.sqlite";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteEarlierStore(path);
    // A failed ASSERT in the helper leaves only the helper, so the test has to ask for itself
    // whether to go on.
    if (HasFatalFailure()) return;
    if (damaged) {
      auto bytes = test::ReadBytes(path);
      // SQLite's file header is the first 100 bytes. Without it the file no longer opens as a
      // database, though the table pages behind it are whole.
      std::fill(bytes.begin(), bytes.begin() + 100, 0xEE);
      test::WriteBytes(path, bytes);
    }
    log.TakeNew();
    auto store = Launch();
    auto lines = log.TakeNew();
    ASSERT_EQ(lines.size(), 1u);
    // Moving a sound store is logged as plain information, and as an error only when the file was
    // damaged. Both rounds must bring over the same rows, so the counts below are the same.
    EXPECT_EQ(lines[0].error, damaged) << lines[0].text;
    // Both candidate versions are counted as moved, although only the later one is used from then
    // on.
    EXPECT_NE(lines[0].text.find("2 saved game versions, 4 scores and the profile"), std::string::npos)
        << lines[0].text;

    EXPECT_EQ(store->Model().ProfileName(), "Local player");
    auto view = store->Model().View("save");
    EXPECT_EQ(view["save"]["bytes"], R"({"lastReward":5})"); // the most recently saved candidate
    EXPECT_EQ(view["save"]["playedMinutes"], 3);
    auto reports = store->Model().Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].id, "level");
    ASSERT_EQ(reports[1].scores.size(), 3u);
    EXPECT_EQ(reports[1].scores[1].score, 70); // in report order
    EXPECT_EQ(reports[1].scores[1].time, 12);
    int handle = Open(*store);
    EXPECT_EQ(Read(*store, handle), R"({"lastReward":5})");
    EXPECT_EQ(store->PlayedTimeMs(handle), 180'000);
    ASSERT_EQ(Commit(*store, handle, "after"), Status::Ok);

    // Moved once: the next launch finds the entries only, and what was committed since.
    store.reset();
    store = Launch();
    EXPECT_TRUE(log.TakeNew().empty());
    EXPECT_EQ(Read(*store, Open(*store)), "after");
    EXPECT_EQ(store->Model().Reports().size(), 2u);
    store.reset();
    // Opens the file with SQLite directly, once the store is closed, to see which tables are
    // really there; the model would show only what it reads itself.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* tables = nullptr;
    // The earlier tables must be gone, not just ignored. SQLite's own tables are left out of the
    // list, since the AUTOINCREMENT of the earlier layout makes one, sqlite_sequence, that stays
    // when the table using it is dropped.
    sqlite3_prepare_v2(db,
                       "SELECT group_concat(name) FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                       -1, &tables, nullptr);
    ASSERT_EQ(sqlite3_step(tables), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(tables, 0)), "entries");
    // The text compared above belongs to the statement and is valid only until here. The statement
    // must be finalized before the close, as sqlite3_close refuses a connection that still has
    // one.
    sqlite3_finalize(tables);
    sqlite3_close(db);
  }
}
