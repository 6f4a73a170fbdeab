/*
 * Runs the game services inside a whole headless simulator and checks that its JSON snapshot
 * follows them from signed out to a stored save, a reported score and an open leaderboard screen.
 */
#include "headless/Simulator.h"
#include "services/PlayServiceController.h"
#include "services/TempDir.h"
#include <filesystem>
#include <gtest/gtest.h>

using namespace pondle;

TEST(SimulatorServices, SnapshotShowsTheStoreAndTheLeaderboardScreenCloses) {
  test::TempDir dir;
  headless::SimOptions options;
  options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
  options.dataDir = dir.path;
  headless::Simulator sim(options);
  auto& services = PlayServiceController::GetInstance();

  auto before = sim.State()["services"];
  EXPECT_FALSE(before["signedIn"].get<bool>());
  EXPECT_FALSE(before["isLogin"].get<bool>());
  EXPECT_TRUE(before["save"].is_null());

  services.CheckCredential(nullptr);
  // The sign-in is answered over later frames, and until then the score and leaderboard calls
  // below would not take effect.
  sim.Step(5);
  services.UpdateScore(250);
  // A score reaches its board only when the game is reported, so 250 would be absent without this
  // call.
  services.ReportGame();
  services.ShowLeaderBoard();
  sim.Step(2);
  auto state = sim.State();
  auto view = state["services"];
  EXPECT_TRUE(view["signedIn"].get<bool>());
  EXPECT_TRUE(view["isLogin"].get<bool>());
  // The fresh record stored at sign-in is the only commit so far, and it counts one minute.
  EXPECT_EQ(view["save"]["playedMinutes"], 1);
  EXPECT_NE(view["save"]["bytes"].get<std::string>().find("\"lastReward\":"), std::string::npos);
  EXPECT_EQ(view["leaderboards"][services.leaderboard_score_ranking][0]["score"], 250);
  EXPECT_TRUE(state["ui"]["Leaderboard.close"]["visible"].get<bool>());
  EXPECT_TRUE(std::filesystem::exists(dir.path + "/services.sqlite"));

  EXPECT_FALSE(sim.Handle({{"cmd", "press"}, {"button", "Leaderboard.close"}}).contains("error"));
  sim.Step(1);
  EXPECT_FALSE(sim.State()["ui"].contains("Leaderboard.close"));
}
