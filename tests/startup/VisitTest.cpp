#include "app/MenuController.h"
#include "data/DataManager.h"
#include "platform/Clock.h"
#include "startup/SimDriver.h"
#include "text/Languages.h"
#include <fstream>
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// Closes a line round one square of dots on the board, the way a finger would.
void CloseASquare(SimDriver& d) {
  auto at = [&](int gx, int gy) {
    for (auto& dot : d.last["board"]["dots"])
      if (dot["gridX"] == gx && dot["gridY"] == gy) return json{{"x", dot["sx"]}, {"y", dot["sy"]}};
    ADD_FAILURE() << "no dot " << gx << "," << gy;
    return json{{"x", 0}, {"y", 0}};
  };
  const int square[][2] = {{2, 2}, {3, 2}, {3, 3}, {2, 3}, {2, 2}};
  for (std::size_t i = 0; i < std::size(square); ++i) {
    json p = at(square[i][0], square[i][1]);
    d.sim->Handle({{"cmd", "pointer"}, {"x", p["x"]}, {"y", p["y"]}, {"down", true}, {"space", "screen"}});
    d.Step(3);
  }
  json last = at(2, 2);
  d.sim->Handle({{"cmd", "pointer"}, {"x", last["x"]}, {"y", last["y"]}, {"down", false}, {"space", "screen"}});
  d.Step(3);
}

// Plays a level that just opened: its budget starts with the gift, if any, and a closed line is paid for.
void PlaySome(SimDriver& d, int expectedStartStep) {
  ASSERT_TRUE(d.WaitScene("GamePlay", 5));
  d.Step(2);
  ASSERT_TRUE(d.last["game"].is_object());
  EXPECT_EQ(d.last["game"]["myStep"], expectedStartStep);
  EXPECT_EQ(DataManager::GetInstance().extraStep, 0); // taken into the budget once
  if (d.Visible("TutorialController.close")) {
    ASSERT_TRUE(d.Press("TutorialController.close"));
  }
  // The level's goal card waits for a tap (or its time) before the board takes a line.
  if (d.Visible("GameManager.goalCard")) {
    ASSERT_TRUE(d.Press("GameManager.goalCard"));
  }
  d.Step(60);
  CloseASquare(d);
  const int step = d.last["game"]["myStep"], score = d.last["game"]["myScore"];
  EXPECT_TRUE(step < expectedStartStep || score > 0) << "the closed line left no trace";
  EXPECT_EQ(d.last["scene"], "GamePlay");
}

// Leaves the game the way the player does (the power icon, then yes to the question), back to start-up,
// which opens the menu again.
void LeaveToMenu(SimDriver& d) {
  ASSERT_TRUE(d.Press("GameManager.quit"));
  ASSERT_TRUE(d.Press("YesNoController.yes"));
  ASSERT_TRUE(d.StepUntil([](const json& s) { return s["scene"] != "GamePlay"; }, 10));
  EXPECT_EQ(d.last["scene"], "Splash");
  ASSERT_TRUE(d.WaitScene("Menu", 60));
  d.Step(1);
}

} // namespace

// From a fresh device: first launch, play without signing in, come back, sign in, wait out the gift,
// take it and start the next game with it.
TEST(Visit, FromFirstLaunchToAGameWithTheGift) {
  TempDir data;
  const std::string content = SourceDir() + "/content";
  std::ifstream in(content + "/config.json");
  json config = json::parse(in, nullptr, false);
  ASSERT_TRUE(config.is_object());
  const int initialStep = config["initial_step"];

  SimDriver d(SimDriver::Options(content, data.Path()));
  ASSERT_TRUE(d.WaitScene("Menu", 30));
  d.Step(1);
  EXPECT_EQ(d.last["menu"]["label"], "Active");
  EXPECT_EQ(d.last["services"]["signedIn"], false);

  // Play declines the sign-in.
  ASSERT_TRUE(d.Press("MenuController.play"));
  ASSERT_TRUE(d.Press("YesNoController.no"));
  PlaySome(d, initialStep);
  LeaveToMenu(d);
  EXPECT_EQ(d.last["services"]["signedIn"], false);

  // The gift box asks to sign in; the cloud has no record yet, so a fresh one starts the four hours.
  ASSERT_TRUE(d.Press("MenuController.gift"));
  EXPECT_EQ(d.Ui("YesNoController.descLabel")["text"], text::English().Get(MenuController::GiftSignInText));
  ASSERT_TRUE(d.Press("YesNoController.yes"));
  ASSERT_TRUE(d.StepUntil([](const json& s) { return s["menu"]["isData"] == true; }, 60));
  EXPECT_EQ(d.last["services"]["signedIn"], true);
  EXPECT_EQ(d.last["menu"]["Redeemable"], false);
  EXPECT_LT(d.last["menu"]["totalSecond"].get<double>(), 1.0);
  std::string label = d.last["menu"]["label"];
  EXPECT_TRUE(label == "4:00:00" || label == "3:59:59") << label;
  {
    std::ifstream prefs(data.Path() + "/prefs.txt");
    std::string text((std::istreambuf_iterator<char>(prefs)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Login 1"), std::string::npos) << text;
  }

  // Four hours on the wall clock show once the menu opens again; signed in, play asks nothing.
  d.sim->GetPlatform().clock.AdvanceSeconds(4 * 3600);
  ASSERT_TRUE(d.Press("MenuController.play"));
  PlaySome(d, initialStep);
  LeaveToMenu(d);
  EXPECT_EQ(d.last["menu"]["label"], "Redeem");
  EXPECT_EQ(d.last["menu"]["Redeemable"], true);

  std::int64_t now = d.sim->GetPlatform().clock.NowTicks();
  ASSERT_TRUE(d.Press("MenuController.gift"));
  EXPECT_EQ(d.last["menu"]["label"], "4:00:00");
  EXPECT_EQ(d.last["data"]["gameData"]["lastReward"], now);
  const int gift = std::stoi(d.Ui("GiftPopController.reward")["text"].get<std::string>());
  EXPECT_GT(gift, 0);
  ASSERT_TRUE(d.StepUntil(
      [&](const json& s) {
        return s["services"]["save"].is_object() &&
               s["services"]["save"]["bytes"].get<std::string>().find(std::to_string(now)) != std::string::npos;
      },
      60));
  ASSERT_TRUE(d.Press("GiftPopController.claim"));
  PlaySome(d, initialStep + gift);
}
