/*
 * Runs the whole game in-process on fixture documents and checks how start-up ends: on the menu,
 * held on a retry offer, or held on an update notice. Each test builds a driver, which resets the
 * process-wide game record, then steps frames until a snapshot shows the expected scene or
 * control. Checks read either that snapshot, which is only as fresh as the last step or press, or
 * the live singletons and engine. The config and the sound controller are process-wide, so a test
 * that looks for a reload first overwrites a value.
 */
#include "app/SplashInit.h"
#include "data/DataManager.h"
#include "services/SoundController.h"
#include "startup/SimDriver.h"
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// Walks the engine's live objects rather than the snapshot and counts exact name matches, each
// comparison adding 0 or 1.
int CountObjects(SimDriver& d, const std::string& name) {
  int n = 0;
  for (auto* o : d.sim->GetApp().GetEngine().Objects()) n += o->name == name;
  return n;
}

// The update notice uses the same button, so the label is what tells a retry offer from it.
bool RetryOffered(SimDriver& d) {
  return d.Visible("MessageController.button") && d.Ui("MessageController.closeLabel").value("text", "") == "Retry";
}

} // namespace

TEST(Startup, FirstLaunchOpensTheMenuWithoutAskingToSignIn) {
  TempDir data;
  SimDriver d(SimDriver::Options(StartupFixtures(), data.Path()));
  ASSERT_TRUE(d.WaitScene("Menu", 30));
  d.Step(1);
  EXPECT_EQ(DataManager::GetInstance().config.initial_step, 50);
  EXPECT_EQ(DataManager::GetInstance().PathCount(), 11);
  EXPECT_NE(SoundController::Instance, nullptr);
  EXPECT_EQ(d.last["services"]["signedIn"], false);
  EXPECT_EQ(d.last["music"]["playing"], "MENU");
  EXPECT_EQ(d.last["menu"]["label"], "Active");
}

// Each way the configuration can fail holds start-up on a retry offer; once the fault clears, Retry
// fetches again and the menu opens.
TEST(Startup, ConfigurationFaultsOfferARetryThatRecovers) {
  struct Case {
    std::string fault;
    std::string logged; // part of an error line the fault must leave
  };
  const Case cases[] = {
      {"config-status", "Not all dependencies of the remote configuration service could be resolved: 2"},
      {"config-fetch-fail", "fetch failed"},
      {"config-missing:monster", "Document \"monster\": the remote configuration holds no text"},
      {"config-corrupt:level", "\"level\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    headless::SimOptions options = SimDriver::Options(StartupFixtures());
    // Faults go in before the driver is built, so the very first load already meets them.
    options.faults = {c.fault};
    SimDriver d(options);
    ASSERT_TRUE(d.StepUntil([&](const json&) { return RetryOffered(d); }, 30));
    EXPECT_TRUE(d.Logged(c.logged, true));
    // Retrying with the fault still there comes back to the offer, without leaving start-up.
    ASSERT_TRUE(d.Press("MessageController.button"));
    ASSERT_TRUE(d.StepUntil([&](const json&) { return RetryOffered(d); }, 30));
    // Thirty more frames give a late scene change or a second message box time to appear before
    // the two checks below.
    d.Step(30);
    EXPECT_EQ(d.last["scene"], "Splash");
    EXPECT_EQ(CountObjects(d, "MessageController"), 1);

    d.sim->RemoteConfig().SetFaults({});
    ASSERT_TRUE(d.Press("MessageController.button"));
    ASSERT_TRUE(d.WaitScene("Menu", 30));
    EXPECT_EQ(DataManager::GetInstance().config.initial_step, 50);
  }
}

TEST(Startup, NewerConfiguredVersionHoldsThePlayerOnTheNotice) {
  struct Case {
    std::string configured, running;
    bool notice;
  };
  // Besides the numeric pairs, equal versions, versions differing only in letter case and an empty
  // configured version must all let the player through.
  const Case cases[] = {
      {"1.10", "1.9", true},  // numbers compare as numbers
      {"1.9", "1.10", false}, // as text this pair would hold the player for ever
      {"1.0.0", "1.0.0", false}, {"1.2.0-RC", "1.2.0-rc", false}, {"", "1.0.0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.configured + " vs " + c.running);
    TempDir content;
    // The 7 is the length of "1.0.0" with its two quotes. The fixture must contain that exact
    // text: otherwise find returns npos and replace throws.
    content.CopyFixtures(
        [&](std::string& config) { config.replace(config.find("\"1.0.0\""), 7, "\"" + c.configured + "\""); });
    SimDriver d(SimDriver::Options(content.Path()));
    // The driver has not stepped a frame yet, so start-up sees this version when it compares.
    d.sim->GetPlatform().app.version = c.running;
    if (!c.notice) {
      EXPECT_TRUE(d.WaitScene("Menu", 30));
      continue;
    }
    ASSERT_TRUE(d.StepUntil([&](const json&) { return d.Visible("MessageController.button"); }, 30));
    EXPECT_EQ(d.Ui("MessageController.titleLabel")["text"], "Notice!");
    EXPECT_EQ(d.Ui("MessageController.descLabel")["text"], "New Version Available Now!");
    EXPECT_EQ(d.Ui("MessageController.closeLabel")["text"], "Update");
    // The notice must survive its own button: each press adds exactly one opened link, so the
    // counts run 1, 2, 3 and the player stays in Splash.
    for (int press = 1; press <= 3; ++press) {
      ASSERT_TRUE(d.Press("MessageController.button"));
      d.Step(10);
      EXPECT_EQ(d.sim->GetPlatform().app.openedUrls.size(), std::size_t(press));
      EXPECT_EQ(d.last["services"]["openedUrls"].size(), std::size_t(press));
    }
    EXPECT_EQ(d.last["services"]["openedUrls"].back(), "market://details?id=" + SplashInit::StoreId);
    EXPECT_EQ(d.sim->GetPlatform().app.openedUrls.back(), "market://details?id=" + SplashInit::StoreId);
    EXPECT_TRUE(d.Logged("Pondle OpenURL-----------------------------------", false));
    EXPECT_EQ(d.last["scene"], "Splash");
    EXPECT_TRUE(d.Visible("MessageController.button"));
  }
}

TEST(Startup, ReturningPlayerWaitsForTheSignInEvenWhenItFails) {
  for (bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "sign-in fails" : "sign-in succeeds");
    TempDir data;
    { std::ofstream(data.Path() + "/prefs.txt") << "Login 1\n"; }
    // The stored Login flag is what makes this a returning player. The temporary stream above
    // closes at the end of its statement, so the text is on disk before the driver starts.
    headless::SimOptions options = SimDriver::Options(StartupFixtures(), data.Path());
    if (fails) options.faults = {"signin-fail"};
    SimDriver d(options);
    ASSERT_TRUE(d.WaitScene("Menu", 60));
    EXPECT_EQ(d.last["services"]["signedIn"], !fails);
  }
}

TEST(Startup, EnteringAgainReloadsAndReusesTheProcessObjects) {
  TempDir data;
  SimDriver d(SimDriver::Options(StartupFixtures(), data.Path()));
  ASSERT_TRUE(d.WaitScene("Menu", 30));
  SoundController* sound = SoundController::Instance;
  // Signed in from the menu: the next start-up signs in again, at once, without a second load.
  ASSERT_TRUE(d.Press("MenuController.gift"));
  ASSERT_TRUE(d.Press("YesNoController.yes"));
  ASSERT_TRUE(d.StepUntil([](const json& s) { return s["services"]["signedIn"] == true; }, 60));
  d.Step(10);

  ASSERT_EQ(d.sim->GetPlatform().prefs->GetInt("Login"), 1);
  // Kept only to compare addresses later; the data manager still owns the record.
  const GameData* record = DataManager::GetInstance().gameData.get();
  ASSERT_NE(record, nullptr);

  // Documents changed behind the game's back show up on the next start-up.
  DataManager::GetInstance().config.initial_step = 0;
  d.sim->GetApp().GetEngine().OpenScene("Splash");
  // One frame proves the menu was really left. Without it, the wait below could succeed at once on
  // the old menu.
  d.Step(1);
  EXPECT_EQ(d.last["scene"], "Splash");
  ASSERT_TRUE(d.WaitScene("Menu", 30));
  // The value was set to 0 above, so 50 can only come from the documents being read again.
  EXPECT_EQ(DataManager::GetInstance().config.initial_step, 50);
  EXPECT_EQ(SoundController::Instance, sound);
  EXPECT_EQ(CountObjects(d, "SoundController"), 1);
  // Already signed in: the sign-in step ends at once and the record is not loaded again.
  d.Step(30);
  // The same address after thirty further frames shows that no second load replaced the record.
  EXPECT_EQ(DataManager::GetInstance().gameData.get(), record);
  EXPECT_EQ(d.last["services"]["signedIn"], true);
}
