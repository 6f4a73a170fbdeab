#include "app/MenuController.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "headless/FaultInjectingServices.h"
#include "platform/Clock.h"
#include "replay/Replay.h"
#include "services/PlayServiceController.h"
#include "startup/SimDriver.h"
#include "text/Languages.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

constexpr std::int64_t kSecond = platform::Clock::TicksPerSecond;

MenuController* Menu(SimDriver& d) {
  for (auto* o : d.sim->GetApp().GetEngine().Objects())
    if (auto* m = o->GetComponent<MenuController>()) return m;
  return nullptr;
}

int CountObjects(SimDriver& d, const std::string& name) {
  int n = 0;
  for (auto* o : d.sim->GetApp().GetEngine().Objects()) n += o->name == name;
  return n;
}

// The menu opened straight away (documents loaded by the simulator), with a record stamped `ageSeconds` ago.
std::unique_ptr<SimDriver> MenuWithRecord(std::int64_t ageSeconds, const std::vector<std::string>& faults = {}) {
  headless::SimOptions options = SimDriver::Options(StartupFixtures());
  options.scene = "Menu";
  options.faults = faults;
  auto d = std::make_unique<SimDriver>(options);
  std::int64_t now = d->sim->GetPlatform().clock.NowTicks();
  DataManager::GetInstance().gameData = std::make_shared<GameData>(now - ageSeconds * kSecond);
  return d;
}

// Signs in through the gift box (agreeing when asked), which loads (here: makes) the cloud record, and waits.
void SignIn(SimDriver& d) {
  ASSERT_TRUE(d.Press("MenuController.gift"));
  ASSERT_TRUE(d.Press("YesNoController.yes"));
  ASSERT_TRUE(d.StepUntil(
      [](const json& s) { return s["services"]["signedIn"] == true && !s["data"]["gameData"].is_null(); }, 60));
}

// A signed-in menu with the gift ready, its record stored; `fault` comes on afterwards.
std::unique_ptr<SimDriver> ReadyGift(const std::string& fault) {
  auto d = MenuWithRecord(0);
  DataManager::GetInstance().gameData.reset();
  SignIn(*d);
  EXPECT_TRUE(d->StepUntil([](const json& s) { return s["services"]["save"]["bytes"] != ""; }, 60));
  DataManager::GetInstance().gameData->lastReward -= 4 * 3600 * kSecond;
  d->sim->GetApp().GetEngine().OpenScene("Menu");
  d->Step(2);
  EXPECT_EQ(d->last["menu"]["Redeemable"], true);
  d->sim->Handle({{"cmd", "fault"}, {"name", fault}, {"on", true}});
  return d;
}

bool StoredStamp(const json& s, std::int64_t stamp) {
  if (!s["services"]["save"].is_object()) return false;
  json record = json::parse(s["services"]["save"]["bytes"].get<std::string>(), nullptr, false);
  return record.is_object() && record.value("lastReward", std::int64_t(-1)) == stamp;
}

} // namespace

TEST(MenuLabel, Forms) {
  const std::pair<int, const char*> cases[] = {
      {14400, "4:00:00"},  {3725, "1:02:05"},   {65, "0:01:05"},       {1, "0:00:01"}, {35999, "9:59:59"},
      {36000, "10:00:00"}, {43200, "12:00:00"}, {360000, "100:00:00"}, {0, "Redeem"},  {-5, "Redeem"},
  };
  for (auto& [seconds, label] : cases) EXPECT_EQ(MenuController::RewardLabel(seconds), label) << seconds;
}

TEST(MenuGift, CountsDownByFrameTimeAndTurnsReadyWithAShake) {
  auto d = MenuWithRecord(4 * 3600 - 65); // 3 h 58 min 55 s ago
  d->Step(1);
  EXPECT_EQ(d->last["menu"]["label"], "0:01:05");
  EXPECT_EQ(d->last["menu"]["isData"], true);
  // The wall clock is read once: moving it now changes nothing until the menu opens again.
  d->sim->GetPlatform().clock.AdvanceSeconds(3600);
  d->Step(63 * 60);
  EXPECT_EQ(d->last["menu"]["label"], "0:00:02");
  EXPECT_EQ(d->last["menu"]["Redeemable"], false);
  ASSERT_TRUE(d->StepUntil([](const json& s) { return s["menu"]["Redeemable"] == true; }, 3 * 60));
  EXPECT_EQ(d->last["menu"]["label"], "Redeem");
  engine::Animator* gift = Menu(*d)->gift;
  EXPECT_EQ(gift->CurrentState(), "shaking");
  float shakenFor = gift->StateTime();
  d->Step(30);
  EXPECT_GT(gift->StateTime(), shakenFor); // not restarted every frame once ready
  EXPECT_EQ(d->last["menu"]["label"], "Redeem");
}

TEST(MenuGift, OpeningState) {
  struct Case {
    std::int64_t age;
    const char* label;
    bool ready;
  };
  const Case cases[] = {
      {4 * 3600, "Redeem", true},         // exactly four hours: ready at once
      {5 * 86400, "Redeem", true},        // long ago
      {-8 * 3600 - 1, "12:00:00", false}, // stamped in the future (clock set back); one frame has passed
      {0, "4:00:00", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.age);
    auto d = MenuWithRecord(c.age);
    d->Step(1);
    EXPECT_EQ(d->last["menu"]["label"], c.label);
    EXPECT_EQ(d->last["menu"]["Redeemable"], c.ready);
  }
  // Without a record the countdown stays off and the label says so.
  headless::SimOptions options = SimDriver::Options(StartupFixtures());
  options.scene = "Menu";
  SimDriver none(options);
  none.Step(5);
  EXPECT_EQ(none.last["menu"]["label"], "Active");
  EXPECT_EQ(none.last["menu"]["isData"], false);
}

TEST(MenuGift, TakingStampsSavesAndClaimingStartsAGameWithTheSteps) {
  auto d = MenuWithRecord(0);
  DataManager::GetInstance().gameData.reset(); // the record comes from the cloud
  SignIn(*d);
  // The cloud held no record, so a fresh one stamped now is counting; make it four hours old and reopen.
  DataManager::GetInstance().gameData->lastReward -= 4 * 3600 * kSecond;
  d->sim->GetApp().GetEngine().OpenScene("Menu");
  d->Step(2);
  ASSERT_EQ(d->last["menu"]["Redeemable"], true);

  std::int64_t now = d->sim->GetPlatform().clock.NowTicks();
  ASSERT_TRUE(d->Press("MenuController.gift"));
  EXPECT_EQ(d->last["menu"]["label"], "4:00:00");
  EXPECT_EQ(d->last["menu"]["Redeemable"], false);
  EXPECT_EQ(Menu(*d)->gift->CurrentState(), "empty");
  EXPECT_EQ(DataManager::GetInstance().gameData->lastReward, now);
  ASSERT_TRUE(d->Visible("GiftPopController.claim"));
  std::string reward = d->Ui("GiftPopController.reward")["text"];
  int steps = std::stoi(reward);
  EXPECT_TRUE(steps == 10 || steps == 15 || steps == 20 || steps == 30) << reward;
  ASSERT_TRUE(d->StepUntil(
      [&](const json& s) {
        return s["services"]["save"].is_object() &&
               s["services"]["save"]["bytes"].get<std::string>().find(std::to_string(now)) != std::string::npos;
      },
      60));

  ASSERT_TRUE(d->Press("GiftPopController.claim"));
  ASSERT_TRUE(d->WaitScene("GamePlay", 5));
  d->Step(2);
  // The game takes the gift into its starting budget, once.
  EXPECT_EQ(d->last["game"]["myStep"], 50 + steps);
  EXPECT_EQ(DataManager::GetInstance().extraStep, 0);
}

// Claiming the gift with a game cut short on offer asks about that game first. Continued, the game plays
// on with its own budget and the gift's steps wait for the next new game; declined, the new game takes
// them at once. Either way the player's tips choice is left as it was.
TEST(MenuGift, ClaimingAsksAboutAGameCutShortFirst) {
  for (bool continueIt : {true, false}) {
    SCOPED_TRACE(continueIt);
    auto d = MenuWithRecord(0);
    DataManager::GetInstance().gameData.reset();
    SignIn(*d);
    // A game played with the tips on, then cut short; the player has turned the tips off since.
    ASSERT_TRUE(d->Press("MenuController.play"));
    ASSERT_TRUE(d->WaitScene("GamePlay", 5));
    d->Step(120);
    replay::Replay kept = d->sim->GetApp().Recorder().Current();
    ASSERT_EQ(kept.result.end, "open");
    ASSERT_TRUE(kept.tips);
    platform::Prefs& prefs = *d->sim->GetPlatform().prefs;
    prefs.SetInt("Tips", 0);
    DataManager::GetInstance().gameData->lastReward -= 4 * 3600 * kSecond;
    d->sim->GetApp().GetEngine().OpenScene("Menu");
    d->Step(2);
    d->sim->GetApp().OfferSavedGame(kept);
    ASSERT_EQ(d->last["menu"]["Redeemable"], true);

    ASSERT_TRUE(d->Press("MenuController.gift"));
    int steps = std::stoi(d->Ui("GiftPopController.reward")["text"].get<std::string>());
    ASSERT_TRUE(d->StepUntil([&](const json& s) { return s["services"]["save"]["bytes"] != ""; }, 60));
    ASSERT_TRUE(d->Press("GiftPopController.claim"));
    ASSERT_TRUE(d->Visible("YesNoController.yes")) << "no question about the game cut short";
    EXPECT_EQ(d->Ui("YesNoController.descLabel")["text"], "Continue level 1?");
    ASSERT_TRUE(d->Press(continueIt ? "YesNoController.yes" : "YesNoController.no"));
    ASSERT_TRUE(d->WaitScene("GamePlay", 5));
    d->Step(2);
    EXPECT_EQ(prefs.GetInt("Tips"), 0);
    if (!continueIt) {
      EXPECT_EQ(d->last["game"]["myStep"], 50 + steps);
      continue;
    }
    EXPECT_EQ(d->last["game"]["myStep"], kept.result.steps);
    EXPECT_EQ(d->sim->GetApp().Recorder().Current().budget, kept.budget);
    EXPECT_TRUE(d->Visible("TutorialController.close")); // the continued game shows what it showed
    EXPECT_EQ(DataManager::GetInstance().extraStep, steps);

    ASSERT_TRUE(d->Press("GameManager.quit"));
    ASSERT_TRUE(d->Press("YesNoController.yes"));
    ASSERT_TRUE(d->WaitScene("Menu", 5));
    ASSERT_TRUE(d->Press("MenuController.play"));
    ASSERT_TRUE(d->WaitScene("GamePlay", 5));
    d->Step(2);
    EXPECT_EQ(d->last["game"]["myStep"], 50 + steps);
    EXPECT_FALSE(d->Visible("TutorialController.close"));
  }
}

TEST(MenuGift, SignedOutGiftBoxOnlyStartsASignIn) {
  auto d = MenuWithRecord(5 * 3600);
  d->Step(1);
  ASSERT_EQ(d->last["menu"]["Redeemable"], true);
  ASSERT_TRUE(d->Press("MenuController.gift"));
  EXPECT_EQ(d->last["menu"]["Redeemable"], true);
  EXPECT_FALSE(d->Visible("GiftPopController.claim"));
}

TEST(MenuSettings, OnePanelAtATime) {
  auto d = MenuWithRecord(0);
  d->Step(1);
  ASSERT_TRUE(d->Press("MenuController.settings"));
  d->sim->Handle({{"cmd", "press"}, {"button", "MenuController.settings"}}); // behind the panel's backdrop
  d->Step(2);
  EXPECT_EQ(CountObjects(*d, "SettingController"), 1);
  EXPECT_TRUE(Menu(*d)->SettingOpen());
  ASSERT_TRUE(d->Press("SettingController.done"));
  d->Step(1);
  EXPECT_EQ(CountObjects(*d, "SettingController"), 0);
  EXPECT_FALSE(Menu(*d)->SettingOpen());
  ASSERT_TRUE(d->Press("MenuController.settings"));
  d->Step(1);
  EXPECT_EQ(CountObjects(*d, "SettingController"), 1);
  // Opened from the menu, quit closes the application; the snapshot shows the request.
  EXPECT_EQ(d->last["services"]["quitRequested"], false);
  ASSERT_TRUE(d->Press("SettingController.quit"));
  EXPECT_TRUE(d->sim->GetPlatform().app.quitRequested);
  EXPECT_EQ(d->last["services"]["quitRequested"], true);
}

TEST(MenuPlay, SignInRequestDeclinedPlaysAtOnceAcceptedAndFailedAsksAgain) {
  {
    auto d = MenuWithRecord(0);
    ASSERT_TRUE(d->Press("MenuController.play"));
    ASSERT_TRUE(d->Visible("YesNoController.yes"));
    EXPECT_EQ(d->Ui("YesNoController.titleLabel")["text"], "Notice");
    EXPECT_EQ(d->Ui("YesNoController.descLabel")["text"], "Require login Game Service to save your game record!");
    EXPECT_TRUE(d->Visible("MenuController.loader"));
    ASSERT_TRUE(d->Press("YesNoController.no"));
    ASSERT_TRUE(d->WaitScene("GamePlay", 3));
  }
  {
    auto d = MenuWithRecord(0, {"signin-fail"});
    ASSERT_TRUE(d->Press("MenuController.play"));
    ASSERT_TRUE(d->Press("YesNoController.yes"));
    ASSERT_TRUE(d->StepUntil([&](const json&) { return d->Visible("YesNoController.yes"); }, 60));
    EXPECT_TRUE(d->Visible("MenuController.loader"));
    EXPECT_EQ(d->last["scene"], "Menu");
    d->sim->Handle({{"cmd", "fault"}, {"name", "signin-fail"}, {"on", false}});
    ASSERT_TRUE(d->Press("YesNoController.yes"));
    ASSERT_TRUE(d->WaitScene("GamePlay", 60));
  }
}

TEST(MenuGift, ClaimWaitsForTheStampToBeStored) {
  auto d = ReadyGift("commit-slow");
  std::int64_t now = d->sim->GetPlatform().clock.NowTicks();
  ASSERT_TRUE(d->Press("MenuController.gift"));
  EXPECT_EQ(d->Ui("GiftPopController.claim")["text"], "Saving...");
  const int steps = std::stoi(d->Ui("GiftPopController.reward")["text"].get<std::string>());
  ASSERT_TRUE(d->Press("GiftPopController.claim")); // held: the button is busy
  EXPECT_TRUE(d->Visible("GiftPopController.claim"));
  EXPECT_EQ(d->last["data"]["extraStep"], 0);
  int busyFrames = 0;
  ASSERT_TRUE(d->StepUntil(
      [&](const json& s) {
        bool granted = s["scene"] == "GamePlay" || s["data"]["extraStep"] != 0;
        EXPECT_TRUE(!granted || StoredStamp(s, now)) << "granted before the stamp was stored";
        busyFrames += !granted;
        return granted;
      },
      3 * headless::FaultInjectingServices::SlowCommitPumps));
  EXPECT_GE(busyFrames, headless::FaultInjectingServices::SlowCommitPumps / 2);
  ASSERT_TRUE(d->WaitScene("GamePlay", 5));
  d->Step(2);
  EXPECT_EQ(d->last["game"]["myStep"], 50 + steps);
}

TEST(MenuGift, FailedStampGrantsNothingSaysSoAndTheGiftStaysDue) {
  auto d = ReadyGift("commit-fail");
  std::int64_t before = DataManager::GetInstance().gameData->lastReward;
  json stored = d->last["services"]["save"];
  ASSERT_TRUE(d->Press("MenuController.gift"));
  ASSERT_TRUE(d->Press("GiftPopController.claim"));
  ASSERT_TRUE(d->StepUntil(
      [](const json& s) {
        return s["ui"]["GiftPopController.reward"]["text"] == text::English().Get(MenuController::GiftNotStored);
      },
      10));
  EXPECT_EQ(d->Ui("GiftPopController.claim")["text"], "Close");
  EXPECT_EQ(d->last["data"]["extraStep"], 0);
  EXPECT_EQ(DataManager::GetInstance().gameData->lastReward, before); // as the cloud still has it
  EXPECT_EQ(d->last["services"]["save"], stored);
  d->Step(2);
  EXPECT_EQ(d->last["menu"]["Redeemable"], true);
  EXPECT_EQ(d->last["menu"]["label"], "Redeem");
  ASSERT_TRUE(d->Press("GiftPopController.claim")); // closes, granting nothing
  d->Step(2);
  EXPECT_FALSE(d->Visible("GiftPopController.claim"));
  EXPECT_EQ(d->last["scene"], "Menu");
  EXPECT_EQ(DataManager::GetInstance().extraStep, 0);

  // Once the store works again the same gift can be taken.
  d->sim->Handle({{"cmd", "fault"}, {"name", "commit-fail"}, {"on", false}});
  ASSERT_TRUE(d->Press("MenuController.gift"));
  ASSERT_TRUE(d->Press("GiftPopController.claim"));
  ASSERT_TRUE(d->WaitScene("GamePlay", 10));
}

// A press that needs the player signed in asks first, as a phone's own sign-in screen would: declined,
// nothing is made and nothing opens; agreed, the sign-in runs and the press does what it shows (the board
// opens; the gift of a returning player, due since the record came, is handed out).
TEST(MenuSignIn, APressThatNeedsAnAccountAsksFirstAndThenDoesWhatItShows) {
  struct Case {
    const char* control;
    std::string asks;
    const char* opens;
  };
  const Case cases[] = {
      {"MenuController.leaderboard", text::English().Get(PlayServiceController::BoardsSignInText), "Leaderboard.close"},
      {"MenuController.dailyBoard", text::English().Get(PlayServiceController::BoardsSignInText), "Leaderboard.day"},
      {"MenuController.gift", text::English().Get(MenuController::GiftSignInText), "GiftPopController.claim"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    TempDir data;
    {
      // an earlier launch signed in and kept a record stamped five hours ago; this device's "Login" is gone
      SimDriver first(SimDriver::Options(StartupFixtures(), data.Path()));
      ASSERT_TRUE(first.WaitScene("Menu", 30));
      PlayServiceController::GetInstance().CheckCredential(nullptr);
      ASSERT_TRUE(first.StepUntil([](const json& s) { return !s["data"]["gameData"].is_null(); }, 60));
      std::int64_t now = first.sim->GetPlatform().clock.NowTicks();
      DataManager::GetInstance().gameData->lastReward = now - 5 * 3600 * kSecond;
      PlayServiceController::GetInstance().SaveData();
      first.Step(10);
    }
    std::filesystem::remove(data.Path() + "/prefs.txt");
    headless::SimOptions options = SimDriver::Options(StartupFixtures(), data.Path());
    options.scene = "Menu";
    SimDriver d(options);
    d.Step(2);
    ASSERT_EQ(d.last["services"]["signedIn"], false);

    ASSERT_TRUE(d.Press(c.control));
    EXPECT_EQ(d.Ui("YesNoController.descLabel")["text"], c.asks);
    ASSERT_TRUE(d.Press("YesNoController.no"));
    d.Step(10);
    EXPECT_EQ(d.last["services"]["signedIn"], false);
    EXPECT_FALSE(d.Visible(c.opens));
    EXPECT_FALSE(d.Visible("YesNoController.yes"));

    ASSERT_TRUE(d.Press(c.control));
    ASSERT_TRUE(d.Press("YesNoController.yes"));
    EXPECT_TRUE(d.StepUntil([&](const json&) { return d.Visible(c.opens); }, 120));
    EXPECT_EQ(d.last["services"]["signedIn"], true);
    EXPECT_EQ(d.last["scene"], "Menu");
  }
}
