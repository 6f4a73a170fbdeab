/*
 * Plays the same scripted game twice through the simulator, with the device's reduce-motion
 * setting off and then on, and demands equal replays, so motion may change what is drawn but not
 * what happens. A second test launches twice on one data directory and follows the player's own
 * tick from the first launch to the next. Both read the setting from the driver's last reply,
 * which a step or a press has to refresh first.
 */
#include "app/AccessibleControls.h"
#include "startup/SimDriver.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;
using namespace pondle::fixtures;
using nlohmann::json;

namespace {

// One scripted game: into play, the settings panel's "Reduce motion" flipped and the panel closed, then
// squares of dots drawn until the score moves (bursts, flying texts and notices play). Its replay.
json PlayScripted(SimDriver& d) {
  EXPECT_TRUE(d.WaitScene("Menu", 120));
  EXPECT_TRUE(d.Press("MenuController.play"));
  EXPECT_TRUE(d.Press("YesNoController.no"));
  d.Step(90);
  if (d.Visible("TutorialController.close")) d.Press("TutorialController.close");
  d.Step(100);
  EXPECT_TRUE(d.Press("GameManager.settings"));
  EXPECT_TRUE(d.Press("SettingController.motion"));
  EXPECT_TRUE(d.Press("SettingController.done"));
  d.Step(10);
  // The first six rounds draw at (1,1), (2,3), (3,1), (1,3), (2,1) and (3,3), and rounds 6 to 11
  // go over them again. The choice depends on the round alone, so both games make the same moves
  // as long as their scores agree.
  for (int round = 0; round < 12 && d.last["game"]["myScore"] == 0; ++round) {
    int x = 1 + round % 3, y = 1 + (round * 2) % 4;
    d.DrawSquare(x, y);
  }
  EXPECT_GT(d.last["game"]["myScore"].get<int>(), 0) << "no catch: pick other squares";
  d.Step(120);
  return d.sim->Handle({{"cmd", "replay"}})["replay"];
}

} // namespace

TEST(ReduceMotion, AGamePlaysAndRecordsTheSameWithLessMotionOrWithout) {
  json replays[2];
  // The flag doubles as the index: the game that starts with motion fills slot 0, the one that
  // starts still fills slot 1.
  for (bool still : {false, true}) {
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content");
    options.seed = 7;
    options.startLevel = 3;
    options.reduceMotion = still;
    SimDriver d(options);
    d.Step(1);
    EXPECT_EQ(d.last["reduceMotion"], still) << "the device's setting is the default";
    replays[still] = PlayScripted(d);
    EXPECT_EQ(d.last["reduceMotion"], !still) << "the tick box flips it";
  }
  // Two missing replays would compare equal, so the first must exist before the comparisons mean
  // anything.
  ASSERT_FALSE(replays[0].is_null());
  EXPECT_EQ(replays[0]["result"], replays[1]["result"]);
  EXPECT_EQ(replays[0]["checkpoints"], replays[1]["checkpoints"]);
  EXPECT_EQ(replays[0], replays[1]);
}

TEST(ReduceMotion, ThePlayersChoiceIsKeptOnTheDeviceAndWinsOverTheDevicesSetting) {
  // It outlives the loop's drivers, which is how the second launch finds what the first one
  // stored.
  TempDir data;
  for (bool deviceStill : {false, true}) {
    headless::SimOptions options = SimDriver::Options(StartupFixtures(), data.Path());
    options.scene = "Menu";
    options.reduceMotion = deviceStill;
    SimDriver d(options);
    d.Step(2);
    if (!deviceStill) {
      // the first launch: the player ticks "Reduce motion", a checkbox to a screen reader
      ASSERT_TRUE(d.Press("MenuController.settings"));
      d.Step(1);
      auto controls = ReachableControls(d.sim->GetApp().GetEngine());
      auto tick = std::find_if(controls.begin(), controls.end(),
                               [](const AccessibleControl& c) { return c.name == "SettingController.motion"; });
      ASSERT_NE(tick, controls.end());
      EXPECT_EQ(tick->label, "Reduce motion");
      EXPECT_EQ(tick->role, AccessibleControl::Role::CheckBox);
      EXPECT_FALSE(tick->on);
      ASSERT_TRUE(d.Press("SettingController.motion"));
      d.Step(1);
      EXPECT_TRUE(d.last["reduceMotion"]);
      // Off and on again: three presses in all, so the choice left behind is on.
      ASSERT_TRUE(d.Press("SettingController.motion"));
      ASSERT_TRUE(d.Press("SettingController.motion"));
      d.Step(1);
    }
    // kept on: the next launch stills motion whatever the device says
    EXPECT_TRUE(d.last["reduceMotion"]) << "device " << deviceStill;
    d.sim->Handle({{"cmd", "quit"}});
  }
}
