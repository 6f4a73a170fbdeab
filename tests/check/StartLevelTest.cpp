// Designers open play at any level of the shipped level set; players always start at level 1.
#include "startup/SimDriver.h"
#include <fstream>
#include <gtest/gtest.h>

namespace pondle {
namespace {

// Opens the GamePlay scene directly, runs 30 steps and returns the last state the driver holds. A
// startLevel of 0 means no choice was made, and play then opens at level 1.
nlohmann::json OpenPlay(int startLevel) {
  headless::SimOptions options = fixtures::SimDriver::Options(fixtures::SourceDir() + "/content");
  options.scene = "GamePlay";
  options.startLevel = startLevel;
  fixtures::SimDriver driver(std::move(options));
  driver.Step(30);
  return driver.last;
}

TEST(StartLevelTest, OpensPlayAtTheGivenLevelWithItsTargetsAndHazards) {
  nlohmann::json levels = nlohmann::json::parse(std::ifstream(fixtures::SourceDir() + "/content/level.json"));
  nlohmann::json config = nlohmann::json::parse(std::ifstream(fixtures::SourceDir() + "/content/config.json"));
  // The first level with an obstacle layout.
  nlohmann::json pick;
  // Level 1 is passed over because it is also the default: a start level that was ignored would go
  // unnoticed there.
  for (auto& lv : levels["data"])
    if (lv.value("map", 0) != 0 && lv["level"].get<int>() > 1) {
      pick = lv;
      break;
    }
  ASSERT_TRUE(pick.is_object());
  int number = pick["level"];
  nlohmann::json at = OpenPlay(number);
  EXPECT_EQ(at["game"]["level"], number);
  EXPECT_EQ(at["ui"]["GameManager.levelTxt"]["text"], "Lv " + std::to_string(number));
  EXPECT_TRUE(at["game"]["caughtTarget"].contains(pick["achivement"]["first"].get<std::string>()))
      << at["game"]["caughtTarget"];
  EXPECT_FALSE(at["obstacles"].empty());
  // Opening at a later level must not change the steps the player begins with.
  EXPECT_EQ(at["game"]["myStep"], config["initial_step"]);

  // The control run: without a chosen level the same scene shows level 1 and no obstacles.
  nlohmann::json plain = OpenPlay(0);
  EXPECT_EQ(plain["game"]["level"], 1);
  EXPECT_TRUE(plain["obstacles"].empty());
}

} // namespace
} // namespace pondle
