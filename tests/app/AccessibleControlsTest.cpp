/*
 * Plays the game through a simulated driver and checks the list of controls offered to assistive
 * technology: their order, spoken names, roles and switch states, and which one Escape presses.
 * Reachable reads the list from the engine as it stands at that moment, so the tests ask again
 * after each press. When a panel or question is open, the list is expected to hold its controls
 * alone.
 */
#include "app/AccessibleControls.h"
#include "startup/SimDriver.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;
using namespace pondle::fixtures;

namespace {

std::vector<AccessibleControl> Reachable(SimDriver& d) { return ReachableControls(d.sim->GetApp().GetEngine()); }

std::vector<std::string> Names(const std::vector<AccessibleControl>& controls) {
  std::vector<std::string> names;
  for (auto& c : controls) names.push_back(c.name);
  return names;
}

// Opens straight in the menu scene and steps five frames before handing the driver over.
std::unique_ptr<SimDriver> Menu() {
  headless::SimOptions options = SimDriver::Options(StartupFixtures());
  options.scene = "Menu";
  auto d = std::make_unique<SimDriver>(options);
  d->Step(5);
  return d;
}

} // namespace

TEST(AccessibleControls, MenuReadsTopToBottomAndRowsLeftToRightWithSpokenNames) {
  auto d = Menu();
  auto controls = Reachable(*d);
  std::vector<std::string> names = Names(controls);
  std::vector<std::string> expected = {"MenuController.gift",     "MenuController.play",
                                       "MenuController.daily",    "MenuController.dailyBoard",
                                       "MenuController.settings", "MenuController.leaderboard"};
  EXPECT_EQ(names, expected);
  for (auto& c : controls) {
    EXPECT_EQ(c.role, AccessibleControl::Role::Button) << c.name;
    EXPECT_FALSE(c.inDialog) << c.name;
    // The name is the control's identifier; a label equal to it would mean that nothing fit to be
    // spoken was found.
    EXPECT_NE(c.label, c.name) << "no spoken name for " << c.name;
  }
  EXPECT_EQ(controls[1].label, "Play");
  EXPECT_EQ(controls[4].label, "Settings"); // an icon's name
  EXPECT_EQ(EscapeControl(controls), "");   // nothing to close on the menu
}

TEST(AccessibleControls, AnOpenPanelHidesWhatLiesBehindItAndEscapeClosesIt) {
  auto d = Menu();
  ASSERT_TRUE(d->Press("MenuController.settings"));
  d->Step(2);
  auto controls = Reachable(*d);
  ASSERT_FALSE(controls.empty());
  for (auto& c : controls) {
    // rfind from position 0 matches only at the start, so this asks whether the name begins with
    // the panel's prefix.
    EXPECT_EQ(c.name.rfind("SettingController.", 0), 0u) << c.name << " is reachable behind the panel";
    EXPECT_TRUE(c.inDialog);
    EXPECT_EQ(c.dialog, "Settings");
  }
  // Stops the test here if the list is too short for the indexed reads below.
  ASSERT_GE(controls.size(), 2u);
  EXPECT_EQ(controls[0].name, "SettingController.music");
  EXPECT_EQ(controls[0].role, AccessibleControl::Role::Switch);
  EXPECT_TRUE(controls[0].on);
  EXPECT_EQ(controls[1].name, "SettingController.sound");
  EXPECT_EQ(controls.back().name, "SettingController.done");
  ASSERT_EQ(EscapeControl(controls), "SettingController.done");
  // a switch pressed tells its new state
  ASSERT_TRUE(d->Press("SettingController.music"));
  // Read anew, since controls still holds the state from before the press.
  EXPECT_FALSE(Reachable(*d)[0].on);
  ASSERT_TRUE(d->Press(EscapeControl(Reachable(*d))));
  d->Step(2);
  // With the panel closed the menu's own list is back, play in second place again.
  EXPECT_EQ(Names(Reachable(*d)).at(1), "MenuController.play");
}

TEST(AccessibleControls, EscapeInAGameClosesWhatCoversTheBoardThenAsksToLeave) {
  auto d = Menu();
  ASSERT_TRUE(d->Press("MenuController.play"));
  ASSERT_EQ(EscapeControl(Reachable(*d)), "YesNoController.no"); // the sign-in question
  ASSERT_TRUE(d->Press("YesNoController.no"));
  ASSERT_TRUE(d->WaitScene("GamePlay"));
  d->Step(30);
  // what covers the board goes first, one Escape at a time, then Escape asks to leave
  std::vector<std::string> pressed;
  // Four rounds are the limit, so a cover that never closes fails the check below instead of
  // looping forever.
  for (int i = 0; i < 4; ++i) {
    std::string name = EscapeControl(Reachable(*d));
    ASSERT_FALSE(name.empty());
    pressed.push_back(name);
    // Leaves before pressing quit, so that its question can be examined after the loop.
    if (name == "GameManager.quit") break;
    ASSERT_TRUE(d->Press(name));
    d->Step(30);
  }
  ASSERT_EQ(pressed.back(), "GameManager.quit") << testing::PrintToString(pressed);
  ASSERT_TRUE(d->Press("GameManager.quit"));
  d->Step(2);
  auto question = Reachable(*d);
  EXPECT_EQ(Names(question), (std::vector<std::string>{"YesNoController.yes", "YesNoController.no"}));
  EXPECT_EQ(EscapeControl(question), "YesNoController.no"); // Escape stays in the game
  ASSERT_TRUE(d->Press("YesNoController.no"));
  d->Step(2);
  // Answering no closed the question without leaving the game.
  EXPECT_EQ(d->last["scene"], "GamePlay");
}
