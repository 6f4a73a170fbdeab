/*
 * Checks the settings panel together with a live SoundController, scene changes and the dialogs it
 * leads to. The fixture registers two bare scenes, creates the sound object and enters GamePlay.
 * Tests then open the panel, press its controls and look at the mute flags, the open objects and
 * how often the closed callback ran. Done, guide and credits run that callback once, while quit
 * leaves without running it.
 */
#include "app/MemoryPlatform.h"
#include "app/scenes/Panels.h"
#include "app/scenes/SoundTemplate.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/Text.h"
#include "services/SoundController.h"
#include <gtest/gtest.h>
#include <string>

using namespace pondle;

namespace {

struct SettingsTest : ::testing::Test {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};
  SoundController* sound = nullptr;
  int closedRuns = 0;

  void SetUp() override {
    engine.RegisterScene("Menu", [](engine::Engine& e) { e.CreateObject("menuRoot"); });
    engine.RegisterScene("GamePlay", [](engine::Engine& e) { e.CreateObject("gameRoot"); });
    // Created before a scene opens, so it has to outlive scene changes; the tests keep using this
    // pointer after GamePlay and Menu have opened.
    engine.Instantiate(scenes::SoundTemplate());
    sound = SoundController::Instance;
    engine.OpenScene("GamePlay");
    engine.Frame(0.016f);
  }
  // The isMenu flag decides what quit does: true asks the platform to close the application, false
  // asks the player and then opens Menu.
  SettingController& Open(bool isMenu) {
    return scenes::OpenSettings(engine, isMenu, [this] { ++closedRuns; });
  }
  void Press(const std::string& control) {
    ASSERT_TRUE(engine.PressControl(control)) << control;
    engine.Frame(0.016f);
  }
  bool IsOpen(const std::string& root) const { return engine.FindObject(root) != nullptr; }
  // Dereferences without a check, so the name must belong to an open object that has an Image.
  std::string Face(const std::string& name) const {
    return engine.FindObject(name)->GetComponent<engine::Image>()->sprite;
  }
};

} // namespace

TEST_F(SettingsTest, TogglesShowAndChangeTheLiveMuteFlags) {
  Open(false);
  EXPECT_EQ(Face("SettingController.music"), "icon/music/on");
  Press("SettingController.music");
  EXPECT_FALSE(sound->IsMusicOn());
  EXPECT_TRUE(sound->IsSoundOn());
  Press("SettingController.done");
  EXPECT_EQ(closedRuns, 1);

  // The new panel must take its faces from the sound controller: music was muted through the
  // previous panel, which is closed by now.
  auto& again = Open(false);
  EXPECT_FALSE(again.music->isOn);
  EXPECT_EQ(Face("SettingController.music"), "icon/music/off");
  EXPECT_TRUE(again.sound->isOn);
  Press("SettingController.sound");
  EXPECT_FALSE(sound->IsSoundOn());
  Press("SettingController.music");
  EXPECT_TRUE(sound->IsMusicOn());
  // Muting and unmuting leaves no "Music" key in the preferences; the state checked here is that
  // of the running controller.
  EXPECT_FALSE(hp.prefs->HasKey("Music"));
}

TEST_F(SettingsTest, EffectsStaySilentInTheMenuAfterMutingInAGame) {
  Open(false);
  Press("SettingController.sound");
  Press("SettingController.quit");
  Press("YesNoController.yes");
  ASSERT_EQ(engine.SceneName(), "Menu");
  ASSERT_EQ(SoundController::Instance, sound);
  // Empties the record first, so that sounds from the earlier presses are not mistaken for the
  // effect played next.
  hp.audio.TakeOneShots();
  sound->PlaySFX(SoundController::SFX::DOT);
  EXPECT_TRUE(hp.audio.TakeOneShots().empty());
  auto& menuPanel = Open(true);
  EXPECT_FALSE(menuPanel.sound->isOn);
}

TEST_F(SettingsTest, GuideAndCreditsOpenTheirPanelFirstThenClose) {
  for (auto [control, panel] : {std::pair{"SettingController.guide", "TutorialController"},
                                std::pair{"SettingController.credits", "CreditsController"}}) {
    SCOPED_TRACE(control);
    // Both rounds share the fixture's counter, so it starts again from zero for the second
    // control.
    closedRuns = 0;
    bool panelOpenWhenClosed = false;
    // Copies the name into a string of the callback's own, since C++17 does not let a lambda
    // capture a structured binding.
    scenes::OpenSettings(engine, false, [&, panel = std::string(panel)] {
      ++closedRuns;
      panelOpenWhenClosed = IsOpen(panel);
    });
    ASSERT_TRUE(engine.PressControl(control));
    engine.Frame(0.016f);
    EXPECT_EQ(closedRuns, 1);
    EXPECT_TRUE(panelOpenWhenClosed);
    EXPECT_FALSE(IsOpen("SettingController"));
    EXPECT_TRUE(IsOpen(panel));
    engine.Frame(0.016f);
    EXPECT_TRUE(IsOpen(panel)); // stays by itself until its own button
    EXPECT_EQ(closedRuns, 1);
  }
}

TEST_F(SettingsTest, DoneRunsClosedOnceAndForgetsIt) {
  auto& panel = Open(false);
  // Both calls come before a frame has run, so the panel can still be reached the second time. The
  // callback must already be given up by then, or the count would be 2.
  panel.Done();
  panel.Done();
  EXPECT_EQ(closedRuns, 1);
  engine.Frame(0.016f);
  EXPECT_FALSE(IsOpen("SettingController"));
}

TEST_F(SettingsTest, QuitFromTheMenuClosesTheApplication) {
  // The fixture starts in GamePlay, so the menu has to be opened before quitting from it can be
  // tested.
  engine.OpenScene("Menu");
  engine.Frame(0.016f);
  Open(true);
  Press("SettingController.quit");
  EXPECT_TRUE(hp.app.quitRequested);
  // Quitting only passes a request to the platform, so the callback has not run and the scene and
  // panel are still there a frame later.
  EXPECT_EQ(closedRuns, 0);
  EXPECT_EQ(engine.SceneName(), "Menu");
  EXPECT_TRUE(IsOpen("SettingController"));
}

// In a game, quit asks what the game's own leave control asks; no keeps the panel and the game.
TEST_F(SettingsTest, QuitFromAGameAsksThenOpensTheMenuWithoutRunningClosed) {
  Open(false);
  Press("SettingController.quit");
  EXPECT_EQ(engine.SceneName(), "GamePlay");
  ASSERT_TRUE(IsOpen("YesNoController.titleLabel"));
  EXPECT_EQ(engine.FindObject("YesNoController.titleLabel")->GetComponent<engine::Text>()->text, "Leave this game?");
  Press("YesNoController.no");
  EXPECT_EQ(engine.SceneName(), "GamePlay");
  EXPECT_TRUE(IsOpen("SettingController"));
  // Asks a second time from the same panel, which shows that answering no leaves quit working.
  Press("SettingController.quit");
  Press("YesNoController.yes");
  EXPECT_FALSE(hp.app.quitRequested);
  EXPECT_EQ(closedRuns, 0);
  EXPECT_EQ(engine.SceneName(), "Menu");
  EXPECT_FALSE(IsOpen("SettingController"));
  EXPECT_TRUE(IsOpen("menuRoot"));
}

TEST(SettingsWithoutSound, OpensAndTogglesSafely) {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};
  // Uses no fixture, so no sound object is made here. Instance is static, so this also needs
  // earlier tests to have cleared it when their engines went away.
  ASSERT_EQ(SoundController::Instance, nullptr);
  auto& panel = scenes::OpenSettings(engine, false, nullptr);
  // Without a controller to ask, music starts as on, and the press below changes the panel's own
  // state alone.
  EXPECT_TRUE(panel.music->isOn);
  ASSERT_TRUE(engine.PressControl("SettingController.music"));
  engine.Frame(0.016f);
  EXPECT_FALSE(panel.music->isOn);
  ASSERT_TRUE(engine.PressControl("SettingController.done"));
  engine.Frame(0.016f);
  EXPECT_EQ(engine.FindObject("SettingController"), nullptr);
}
