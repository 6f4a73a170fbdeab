#include "services/PlayServiceController.h"
#include "app/MemoryPlatform.h"
#include "data/DataManager.h"
#include "headless/FaultInjectingServices.h"
#include "services/StoreDamage.h"
#include "services/TempDir.h"
#include "text/Languages.h"
#include <algorithm>
#include <gtest/gtest.h>
#include <map>

using namespace pondle;
using headless::FaultInjectingServices;
using platform::ManualClock;

namespace {

PlayServiceController& Services() { return PlayServiceController::GetInstance(); }
DataManager& Data() { return DataManager::GetInstance(); }

std::string RecordText(std::int64_t ticks) { return R"({"lastReward":)" + std::to_string(ticks) + "}"; }
constexpr std::int64_t Hour = 3600 * platform::Clock::TicksPerSecond;

// One launch of the game on a device: a platform whose game services keep their store in `path`.
struct Launch {
  MemoryPlatform hp;
  FaultInjectingServices* store;
  platform::Platform bundle;
  int screens = 0; // leaderboard screens shown

  explicit Launch(const std::string& path, const std::vector<std::string>& faults = {},
                  std::int64_t now = ManualClock::Jan1st2024) {
    hp.clock.Set(now);
    auto services = std::make_unique<FaultInjectingServices>(
        std::make_unique<headless::SqliteKeyValueStore>(path, hp.clock, hp.log), hp.mainThread, hp.clock, hp.log,
        faults);
    store = services.get();
    store->Model().showScreen = [this](const std::vector<online::ReportedBoard>&) { ++screens; };
    hp.services = std::move(services);
    bundle = hp.Bundle();
    Data().gameData = nullptr; // a new process has no record until one is loaded
    Services().Configure(bundle);
  }
  ~Launch() { Services().Release(bundle); }
  Launch(const Launch&) = delete;
  Launch& operator=(const Launch&) = delete;

  // Lets the services answer everything asked so far (slow commits included).
  void Settle() {
    for (int i = 0; i < 3 * FaultInjectingServices::SlowCommitPumps; ++i) hp.mainThread.Pump();
  }
  void SignIn() {
    Services().CheckCredential(nullptr);
    Settle();
  }
  std::string Stored() {
    auto save = store->Model().Peek(PlayServiceController::SaveName);
    return save ? std::string(save->bytes.begin(), save->bytes.end()) : "<none>";
  }
  std::int64_t PlayedMinutes() {
    auto save = store->Model().Peek(PlayServiceController::SaveName);
    return save ? save->playedMs / 60'000 : -1;
  }
  int Errors() {
    int n = 0;
    for (auto& line : hp.log.All()) n += line.error ? 1 : 0;
    return n;
  }
};

std::int64_t Reward() { return Data().gameData ? Data().gameData->lastReward : -1; }

struct ServicesTest : ::testing::Test {
  test::TempDir dir;
  std::string path = dir.path + "/services.sqlite";
  const std::int64_t t0 = ManualClock::Jan1st2024;

  // A device whose stored record was last stamped `reward`.
  void StoreRecord(std::int64_t reward) {
    Launch launch(path);
    launch.SignIn();
    Data().gameData->lastReward = reward;
    Services().SaveData();
    launch.Settle();
    ASSERT_EQ(launch.Stored(), RecordText(reward));
  }
};

} // namespace

TEST_F(ServicesTest, FirstSignInMakesAndStoresAFreshRecord) {
  Launch launch(path);
  int completed = 0;
  EXPECT_FALSE(Services().CheckCredential([&] { ++completed; })); // the sign-in is under way
  EXPECT_EQ(completed, 0);
  launch.Settle();
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(Services().IsCredential());
  EXPECT_TRUE(Services().IsLogin());
  EXPECT_EQ(launch.hp.prefs->GetInt("Login"), 1);
  EXPECT_EQ(Reward(), t0);
  EXPECT_EQ(launch.Stored(), RecordText(t0));
  EXPECT_EQ(launch.PlayedMinutes(), 1);
  EXPECT_EQ(launch.Errors(), 0);
}

TEST_F(ServicesTest, ReturningPlayerLoadsTheStoredRecordOnlyAfterASignIn) {
  StoreRecord(t0 - 2 * Hour);
  Launch launch(path, {}, t0);
  launch.SignIn();
  EXPECT_EQ(Reward(), t0 - 2 * Hour);

  // Already signed in: the completion runs at once, nothing is reloaded, "Login" is not written again.
  Data().gameData->lastReward = 7;
  launch.hp.prefs->DeleteKey("Login");
  int completed = 0;
  EXPECT_TRUE(Services().CheckCredential([&] { ++completed; }));
  EXPECT_EQ(completed, 1);
  launch.Settle();
  EXPECT_EQ(Reward(), 7);
  EXPECT_FALSE(launch.hp.prefs->HasKey("Login"));
}

TEST_F(ServicesTest, SignedOutCloudAndLeaderboardCallsDoNothing) {
  StoreRecord(t0);
  Launch launch(path);
  Data().DefaultData(t0 + Hour);
  Services().SaveData();
  Services().OpenData();
  Services().UpdateScore(100);
  Services().UpdateLevel(2);
  Services().ReportGame();
  launch.Settle();
  EXPECT_EQ(launch.Stored(), RecordText(t0));
  EXPECT_EQ(Reward(), t0 + Hour);
  EXPECT_TRUE(launch.store->Model().Reports().empty());

  // The leaderboard asks to sign in first: declined, nothing is made and nothing shows; agreed, the sign-in
  // runs and the screen opens once it has succeeded.
  std::vector<std::string> asked;
  std::function<void(bool)> answer;
  Services().SetSignInQuestion([&](const std::string& why, std::function<void(bool)> a) {
    asked.push_back(why);
    answer = std::move(a);
  });
  Services().ShowLeaderBoard();
  ASSERT_EQ(asked, std::vector<std::string>{PlayServiceController::BoardsSignInText});
  answer(false);
  launch.Settle();
  EXPECT_FALSE(Services().IsCredential());
  EXPECT_EQ(launch.screens, 0);
  Services().ShowLeaderBoard();
  ASSERT_EQ(asked.size(), 2u);
  answer(true);
  EXPECT_EQ(launch.screens, 0); // not before the sign-in has ended
  launch.Settle();
  EXPECT_TRUE(Services().IsCredential());
  EXPECT_EQ(launch.screens, 1);
  Services().ShowLeaderBoard(); // signed in: no question
  EXPECT_EQ(asked.size(), 2u);
  Services().UpdateScore(100);
  Services().UpdateLevel(2);
  Services().ReportGame();
  launch.Settle();
  EXPECT_EQ(launch.screens, 2);
  auto reports = launch.store->Model().Reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].id, Services().leaderboard_level_ranking);
  EXPECT_EQ(reports[0].scores[0].score, 2);
  EXPECT_EQ(reports[1].id, Services().leaderboard_score_ranking);
  EXPECT_EQ(reports[1].scores[0].score, 100);
}

// The boards keep each game once, with its best: the running totals of a game's captures and its levels
// are reported when it ends, without the points its last steps made (no capture reported them); a game
// without a capture is on the level board only.
TEST_F(ServicesTest, EachGameIsReportedOnceWithItsBest) {
  Launch launch(path);
  Services().CheckCredential(nullptr);
  launch.Settle();
  ASSERT_TRUE(Services().IsCredential());
  for (int score : {30, 120, 237}) Services().UpdateScore(score);
  for (int level : {1, 2, 3}) Services().UpdateLevel(level);
  launch.Settle();
  EXPECT_TRUE(launch.store->Model().Reports().empty()) << "reported while the game was still on";
  Services().ReportGame(); // the final board says 251, with 14 points for the steps left
  Services().UpdateLevel(1);
  Services().ReportGame(); // a short game: no capture
  launch.Settle();
  std::map<std::string, std::vector<std::int64_t>> reported;
  for (auto& board : launch.store->Model().Reports())
    for (auto& s : board.scores) reported[board.id].push_back(s.score);
  for (auto& [id, scores] : reported) std::sort(scores.begin(), scores.end());
  EXPECT_EQ(reported[Services().leaderboard_score_ranking], (std::vector<std::int64_t>{237}));
  EXPECT_EQ(reported[Services().leaderboard_level_ranking], (std::vector<std::int64_t>{1, 3}));
}

TEST_F(ServicesTest, FailedSignInStillCompletesAndLoadsNothing) {
  StoreRecord(t0);
  Launch launch(path, {"signin-fail"});
  int completed = 0;
  EXPECT_FALSE(Services().CheckCredential([&] { ++completed; }));
  launch.Settle();
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(Services().IsCredential());
  EXPECT_FALSE(Services().IsLogin());
  EXPECT_FALSE(launch.hp.prefs->HasKey("Login"));
  EXPECT_EQ(Data().gameData, nullptr);
  EXPECT_EQ(launch.Stored(), RecordText(t0));
}

TEST_F(ServicesTest, FailedLoadOpenPlaysOnWithAFreshRecordThatIsNotStored) {
  StoreRecord(t0 - 3 * Hour);
  {
    Launch launch(path, {"open-fail"}, t0);
    Services().CheckCredential(nullptr);
    launch.hp.mainThread.Pump(); // signed in; the open is on its way
    launch.hp.mainThread.Pump(); // the open failed
    EXPECT_EQ(Reward(), t0);
    launch.store->SetFault("open-fail", false); // the network is back
    launch.Settle();
    EXPECT_EQ(Reward(), t0);
    EXPECT_EQ(launch.Stored(), RecordText(t0 - 3 * Hour));

    // A gift taken is the player's own change: that one is stored.
    Data().gameData->lastReward = t0 + Hour;
    Services().SaveData();
    launch.Settle();
    EXPECT_EQ(launch.Stored(), RecordText(t0 + Hour));
  }
  Launch next(path);
  next.SignIn();
  EXPECT_EQ(Reward(), t0 + Hour);
}

TEST_F(ServicesTest, FailedReadKeepsTheRecordInMemory) {
  StoreRecord(t0 - Hour);
  for (bool hadRecord : {false, true}) {
    SCOPED_TRACE(hadRecord ? "with a record" : "without a record");
    Launch launch(path, {"read-fail"});
    if (hadRecord) Data().DefaultData(42);
    launch.SignIn();
    EXPECT_EQ(Reward(), hadRecord ? 42 : -1);
    EXPECT_EQ(launch.Stored(), RecordText(t0 - Hour));
    EXPECT_EQ(launch.Errors(), 1);
  }
}

TEST_F(ServicesTest, UnreadableStoredBytesGiveAFreshStoredRecord) {
  StoreRecord(t0 - Hour);
  {
    Launch launch(path, {"save-corrupt"}, t0);
    launch.SignIn();
    EXPECT_EQ(Reward(), t0);
    EXPECT_EQ(launch.Stored(), RecordText(t0));
    EXPECT_GE(launch.Errors(), 1); // the reader says why
  }
  Launch next(path, {}, t0 + Hour);
  next.SignIn();
  EXPECT_EQ(Reward(), t0); // the gift interval goes on from the fresh record
}

TEST_F(ServicesTest, FailedSaveOpenOrCommitLosesThatSaveOnly) {
  StoreRecord(t0);
  for (const char* fault : {"open-fail", "commit-fail"}) {
    SCOPED_TRACE(fault);
    Launch launch(path);
    launch.SignIn();
    launch.store->SetFault(fault, true);
    Data().gameData->lastReward = t0 + Hour;
    Services().SaveData();
    launch.Settle();
    EXPECT_EQ(launch.Stored(), RecordText(t0));
    launch.store->SetFault(fault, false);
    launch.Settle();
    EXPECT_EQ(launch.Stored(), RecordText(t0)); // not retried

    Services().SaveData(); // the commit guard was cleared: the next save goes through
    launch.Settle();
    EXPECT_EQ(launch.Stored(), RecordText(t0 + Hour));
    Data().gameData->lastReward = t0; // as the next round expects
    Services().SaveData();
    launch.Settle();
  }
}

TEST_F(ServicesTest, SavesAskedForDuringACommitEndWithTheLatestRecordStored) {
  StoreRecord(t0);
  Launch launch(path, {"commit-slow"});
  launch.SignIn();
  std::int64_t played = launch.PlayedMinutes();
  // Each completion sees what was stored when it ran.
  std::vector<std::string> seen;
  auto note = [&](bool stored) { seen.push_back((stored ? "stored " : "failed ") + launch.Stored()); };
  Data().gameData->lastReward = t0 + 1;
  Services().SaveData(note);
  launch.hp.mainThread.Pump(); // opened; the commit is in flight
  for (std::int64_t reward : {t0 + 2, t0 + 3}) {
    Data().gameData->lastReward = reward;
    Services().SaveData(note);
    launch.hp.mainThread.Pump(); // opened while the commit is still in flight
  }
  EXPECT_TRUE(seen.empty());
  launch.Settle();
  EXPECT_EQ(launch.Stored(), RecordText(t0 + 3));
  EXPECT_EQ(launch.PlayedMinutes(), played + 2); // the one in flight and one pending, never more
  // The saves that waited end with the commit that carried their record.
  EXPECT_EQ(seen, (std::vector<std::string>{"stored " + RecordText(t0 + 1), "stored " + RecordText(t0 + 3),
                                            "stored " + RecordText(t0 + 3)}));

  // A failed commit fails its save; signed out, a save fails at once.
  launch.store->SetFault("commit-fail", true);
  seen.clear();
  Services().SaveData(note);
  launch.Settle();
  EXPECT_EQ(seen, std::vector<std::string>{"failed " + RecordText(t0 + 3)});
  Launch signedOut(path);
  bool result = true;
  Services().SaveData([&](bool stored) { result = stored; });
  EXPECT_FALSE(result);
}

TEST_F(ServicesTest, DamagedStoreStillGivesTheStoredRecord) {
  StoreRecord(t0 - 2 * Hour);
  for (const auto& damage : test::Damages()) {
    SCOPED_TRACE(damage.name);
    // a device played on for a while: a full board beside the record, so the file has pages to lose
    test::AddReports(path, Services().leaderboard_score_ranking, int(online::DeviceGameServices::KeptReports));
    test::Damage(path, damage, "sqlite_autoindex_entries_1");
    Launch launch(path, {}, t0);
    launch.SignIn();
    EXPECT_EQ(Reward(), t0 - 2 * Hour); // the gift time goes on, not reset by a fresh record
    EXPECT_EQ(launch.Stored(), RecordText(t0 - 2 * Hour));
    EXPECT_EQ(launch.Errors(), 1);
  }
}
