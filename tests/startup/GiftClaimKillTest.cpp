// The gift's steps and its stored stamp go together even when the process dies: pondle-sim runs as a
// child process on a store directory and is killed (SIGKILL) at chosen frames after the claim.
#include "headless/SqliteKeyValueStore.h"
#include "online/DeviceGameServices.h"
#include "platform/memory/CapturedLog.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include "services/PlayServiceController.h"
#include "startup/SimDriver.h"
#include "startup/SimProcess.h"
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace pondle;
using nlohmann::json;
using pondle::test::SimProcess;
namespace fs = std::filesystem;

namespace {

constexpr std::int64_t T0 = platform::ManualClock::Jan1st2024;
constexpr std::int64_t Hour = 3600 * platform::Clock::TicksPerSecond;

std::vector<std::string> Args(const std::string& data, std::int64_t now, const std::vector<std::string>& faults = {}) {
  std::vector<std::string> args{"--content",        fixtures::SourceDir() + "/content", "--data", data, "--now",
                                std::to_string(now)};
  for (auto& f : faults) args.insert(args.end(), {"--fault", f});
  return args;
}

// The stored record's lastReward, or -1.
std::int64_t StoredReward(const std::string& data) {
  platform::MainThreadQueue queue;
  platform::ManualClock clock;
  platform::CapturedLog log;
  online::DeviceGameServices store(
      std::make_unique<headless::SqliteKeyValueStore>(data + "/services.sqlite", clock, log), queue, clock, log);
  auto save = store.Peek(PlayServiceController::SaveName);
  if (!save) return -1;
  json record = json::parse(std::string(save->bytes.begin(), save->bytes.end()), nullptr, false);
  return record.is_object() && record["lastReward"].is_number_integer() ? record["lastReward"].get<std::int64_t>() : -1;
}

bool Granted(const json& s) { return s["scene"] == "GamePlay" || s["data"]["extraStep"].get<int>() > 0; }

// A store whose record was stamped at T0 by a first sign-in, so a launch five hours later has a gift due.
void FirstLaunch(const std::string& data) {
  SimProcess sim(Args(data, T0));
  ASSERT_FALSE(sim.StepUntil([](const json& s) { return s["scene"] == "Menu"; }).is_null());
  ASSERT_FALSE(sim.Press("MenuController.gift").contains("error")); // asks to sign in
  sim.Step(1);
  ASSERT_FALSE(sim.Press("YesNoController.yes").contains("error")); // signs in; the fresh record is stored
  ASSERT_FALSE(sim.StepUntil(
                      [](const json& s) {
                        return s["services"]["save"].is_object() &&
                               s["services"]["save"]["bytes"].get<std::string>().find("lastReward") !=
                                   std::string::npos;
                      },
                      120)
                   .is_null());
  sim.Send({{"cmd", "quit"}});
  sim.Reap();
  ASSERT_EQ(StoredReward(data), T0);
}

// A later launch up to the gift dialog; the claim is pressed on the frame after the gift box.
void ClaimGift(SimProcess& sim) {
  ASSERT_FALSE(
      sim.StepUntil([](const json& s) { return s["scene"] == "Menu" && s["menu"]["Redeemable"] == true; }).is_null());
  ASSERT_FALSE(sim.Press("MenuController.gift").contains("error"));
  sim.Step(1);
  ASSERT_FALSE(sim.Press("GiftPopController.claim").contains("error"));
}

} // namespace

TEST(GiftClaimKill, StepsAreNeverGrantedWithoutTheStoredStamp) {
  fixtures::TempDir root;
  const std::string first = root.Path() + "/first";
  fs::create_directories(first);
  FirstLaunch(first);
  if (HasFatalFailure()) return;

  int granted = 0, unstored = 0;
  for (int frames : {0, 1, 2, 5, 10, 20, 28, 29, 30, 31, 32, 40}) {
    SCOPED_TRACE("killed " + std::to_string(frames) + " frames after the claim");
    const std::string data = root.Path() + "/" + std::to_string(frames);
    fs::copy(first, data, fs::copy_options::recursive);
    SimProcess sim(Args(data, T0 + 5 * Hour, {"commit-slow"}));
    ClaimGift(sim);
    if (HasFatalFailure()) return;
    if (frames > 0) sim.Step(frames);
    json s = sim.State();
    ASSERT_TRUE(s.is_object());
    sim.Kill();
    std::int64_t stored = StoredReward(data);
    bool stamped = stored > T0;
    EXPECT_TRUE(stamped || !Granted(s)) << "granted without the stamp stored";
    granted += Granted(s);
    unstored += !stamped;
  }
  // Both sides of the commit were seen: kills before it landed and claims that went through.
  EXPECT_GT(granted, 0);
  EXPECT_GT(unstored, 0);
}

TEST(GiftClaimKill, DeathHalfWayThroughTheCommitGrantsNothingAndTheGiftStaysDue) {
  fixtures::TempDir root;
  const std::string data = root.Path() + "/data";
  fs::create_directories(data);
  FirstLaunch(data);
  if (HasFatalFailure()) return;
  {
    SimProcess sim(Args(data, T0 + 5 * Hour, {"commit-crash"}));
    ClaimGift(sim);
    if (HasFatalFailure()) return;
    for (int i = 0; i < 120; ++i) {
      if (sim.Step(1).is_null()) break;
      json s = sim.State();
      if (s.is_null()) break;
      ASSERT_FALSE(Granted(s)) << "granted while the commit was in flight";
    }
    EXPECT_EQ(sim.Reap(), 70); // died half-way through the commit
  }
  EXPECT_EQ(StoredReward(data), T0);
  SimProcess next(Args(data, T0 + 5 * Hour + Hour / 60));
  EXPECT_FALSE(
      next.StepUntil([](const json& s) { return s["scene"] == "Menu" && s["menu"]["Redeemable"] == true; }).is_null());
  next.Send({{"cmd", "quit"}});
  next.Reap();
}

// A gift claimed while a game cut short waits is asked "Continue level N?"; continued, that game plays on with
// its own budget and the gift's steps wait with the stored record, across a killed app, for the next new game.
TEST(GiftClaimKill, AGiftClaimedForAContinuedGameWaitsWithTheRecordForTheNextNewGame) {
  fixtures::TempDir root;
  const std::string data = root.Path() + "/data";
  fs::create_directories(data);
  FirstLaunch(data);
  if (HasFatalFailure()) return;
  auto asked = [](const json& s) {
    return s["ui"].contains("YesNoController.descLabel") && s["ui"]["YesNoController.descLabel"]["visible"] == true &&
           s["ui"]["YesNoController.descLabel"]["text"] == "Continue level 1?";
  };
  {
    SimProcess sim(Args(data, T0 + Hour));
    ASSERT_FALSE(sim.StepUntil([](const json& s) { return s["scene"] == "Menu"; }).is_null());
    sim.Press("MenuController.play");
    ASSERT_FALSE(sim.StepUntil([](const json& s) { return s["scene"] == "GamePlay"; }).is_null());
    sim.Step(700);
    sim.Kill(); // cut short in the middle of the game
  }
  int gift = 0;
  {
    SimProcess sim(Args(data, T0 + 5 * Hour));
    ClaimGift(sim);
    if (HasFatalFailure()) return;
    json s = sim.StepUntil(asked, 120);
    ASSERT_FALSE(s.is_null()) << "the claim did not ask about the game cut short";
    gift = s["data"]["extraStep"];
    ASSERT_GT(gift, 0);
    sim.Press("YesNoController.yes");
    s = sim.StepUntil([](const json& n) { return n["scene"] == "GamePlay"; });
    ASSERT_FALSE(s.is_null());
    sim.Step(30);
    EXPECT_EQ(sim.State()["data"]["gameData"]["gift"], gift);
    sim.Kill(); // closed during the continued game
  }
  EXPECT_GT(StoredReward(data), T0 + Hour); // the stamp is stored, and the steps with it
  SimProcess sim(Args(data, T0 + 5 * Hour + Hour / 60));
  ASSERT_FALSE(
      sim.StepUntil([](const json& s) { return s["scene"] == "Menu" && s["data"]["gameData"].is_object(); }).is_null());
  sim.Press("MenuController.play");
  if (!sim.StepUntil(asked, 60).is_null()) sim.Press("YesNoController.no");
  json s = sim.StepUntil([](const json& n) { return n["scene"] == "GamePlay" && n["game"].is_object(); });
  ASSERT_FALSE(s.is_null());
  EXPECT_EQ(s["game"]["myStep"], 60 + gift);
  sim.Step(5);
  EXPECT_EQ(sim.State()["data"]["gameData"]["gift"], 0); // in the game now, no longer waiting
  sim.Send({{"cmd", "quit"}});
  sim.Reap();
}
