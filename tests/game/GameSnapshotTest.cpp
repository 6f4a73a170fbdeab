/*
 * Runs a headless simulator on the small fixture content for two steps and inspects the JSON
 * object under "game" in its state. The expected keys are checked first, then a handful of values
 * a fresh first level must hold.
 */
#include "headless/Simulator.h"
#include <gtest/gtest.h>
#include <string>

using nlohmann::json;

// The snapshot shows the controller's own fields under their own names.
TEST(GameSnapshot, GameKeyHoldsTheControllerFields) {
  pondle::headless::SimOptions options;
  options.content = std::string(PONDLE_SOURCE_DIR) + "/tests/fixtures/small";
  options.scene = "GamePlay";
  pondle::headless::Simulator sim(options);
  sim.Step(2);
  json game = sim.State()["game"];
  // The key check has to come before the lookups below: operator[] on a non-const json object
  // inserts a null for a missing key, so contains() would then succeed.
  for (const char* key : {"myStep",       "myScore",         "level",        "isEnd",         "isBonus",
                          "isPress",      "isClearingStage", "wasRevive",    "skillProgress", "skillStepRewards",
                          "caughtTarget", "bonusDetector",   "IsTaken",      "mobs",          "disturb",
                          "thorns",       "obstacles",       "bonusMonster", "bonusStep",     "bonusScore",
                          "IsSetting"})
    EXPECT_TRUE(game.contains(key)) << key;
  EXPECT_EQ(game["myStep"], 50);
  EXPECT_EQ(game["level"], 1);
  EXPECT_EQ(game["skillStepRewards"], 20);
  EXPECT_EQ(game["caughtTarget"], json({{"M01", 0}}));
  EXPECT_EQ(game["IsTaken"], json({{"0", true}, {"1", true}, {"2", true}}));
  EXPECT_EQ(game["mobs"].size(), 3u);
  EXPECT_EQ(game["bonusDetector"], json({false, false}));
}
