/*
 * Opens the dialogs on an engine backed by an in-memory platform, presses their controls by name
 * and checks what is shown, what is told to the listener and what is stored. A press goes through
 * the engine and is followed by one frame, after which the test looks up objects by name to see
 * what is open. The common rule is that a listener runs while its dialog is still open and the
 * dialog closes afterwards. The tutorial tests also follow the stored "Tips" value, which the
 * panel shares with whoever asks whether tips are wanted.
 */
#include "app/MemoryPlatform.h"
#include "app/scenes/Panels.h"
#include "engine/Button.h"
#include "engine/Engine.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "ui/ToggleController.h"
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace pondle;

namespace {

// The order of the members matters: bundle is made from hp and the engine from bundle, and members
// are built from the top down and destroyed in reverse.
struct DialogTest : ::testing::Test {
  MemoryPlatform hp;
  platform::Platform bundle = hp.Bundle();
  engine::Engine engine{bundle};

  // The frame lets work left for the next update finish before the test looks. A failed ASSERT
  // leaves only this helper, so the calling test goes on after an unknown control.
  void Press(const std::string& control) {
    ASSERT_TRUE(engine.PressControl(control)) << control;
    engine.Frame(0.016f);
  }
  bool IsOpen(const std::string& root) const { return engine.FindObject(root) != nullptr; }
  std::string TextOf(const std::string& name) const {
    auto* object = engine.FindObject(name);
    auto* text = object ? object->GetComponent<engine::Text>() : nullptr;
    return text ? text->text : "<none>";
  }
};

} // namespace

// The flag is read inside the listener, the only moment that can tell closing after the call from
// closing before it.
TEST_F(DialogTest, MessageDialogShowsItsTextsAndClosesAfterItsListener) {
  bool openDuringListener = false;
  int calls = 0;
  scenes::OpenMessage(engine, "New version", "Please update.", "Update", true, [&] {
    ++calls;
    openDuringListener = IsOpen("MessageController");
  });
  EXPECT_EQ(TextOf("MessageController.titleLabel"), "New version");
  EXPECT_EQ(TextOf("MessageController.descLabel"), "Please update.");
  EXPECT_EQ(TextOf("MessageController.closeLabel"), "Update");
  Press("MessageController.button");
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(openDuringListener);
  EXPECT_FALSE(IsOpen("MessageController"));
}

// With the dismissable argument false, a press still runs the listener but leaves the dialog up,
// so three presses give three calls.
TEST_F(DialogTest, MessageDialogThatIsNotDismissableStaysAndRunsOnEveryPress) {
  int calls = 0;
  scenes::OpenMessage(engine, "t", "d", "b", false, [&] { ++calls; });
  for (int i = 0; i < 3; ++i) Press("MessageController.button");
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(IsOpen("MessageController"));
}

TEST_F(DialogTest, YesNoAnswersThenClosesWithOrWithoutAListener) {
  struct Case {
    const char* control;
    bool withListener;
    std::optional<bool> expected;
  };
  for (auto c : {Case{"YesNoController.yes", true, true}, Case{"YesNoController.no", true, false},
                 Case{"YesNoController.yes", false, std::nullopt}, Case{"YesNoController.no", false, std::nullopt}}) {
    SCOPED_TRACE(std::string(c.control) + (c.withListener ? " with listener" : " without"));
    std::optional<bool> answer;
    bool openDuringListener = false;
    // Stays empty in the rounds without a listener. The dialog must then close all the same, with
    // answer still unset and openDuringListener still false.
    YesNoListener listener;
    if (c.withListener)
      listener = [&](bool isYes) {
        answer = isYes;
        openDuringListener = IsOpen("YesNoController");
      };
    scenes::OpenYesNo(engine, "Sign in?", "Keep your gifts safe.", listener);
    EXPECT_EQ(TextOf("YesNoController.titleLabel"), "Sign in?");
    EXPECT_EQ(TextOf("YesNoController.descLabel"), "Keep your gifts safe.");
    Press(c.control);
    EXPECT_EQ(answer, c.expected);
    EXPECT_EQ(openDuringListener, c.withListener);
    // The next round opens a dialog with the same names on the same engine, so one left open could
    // be found in its place.
    EXPECT_FALSE(IsOpen("YesNoController"));
  }
}

// The message opens while the yes/no dialog is still up, since the callback runs before the close.
// The close that follows must take away the yes/no dialog and not the newly opened one.
TEST_F(DialogTest, ACallbackMayOpenTheNextDialog) {
  scenes::OpenYesNo(engine, "t", "d", [&](bool) { scenes::OpenMessage(engine, "next", "d", "OK", true, nullptr); });
  Press("YesNoController.no");
  EXPECT_FALSE(IsOpen("YesNoController"));
  EXPECT_TRUE(IsOpen("MessageController"));
  EXPECT_EQ(TextOf("MessageController.titleLabel"), "next");
  Press("MessageController.button"); // no listener: just closes
  EXPECT_FALSE(IsOpen("MessageController"));
}

// A gift of 0 steps with no claim callback must open and close like any other. The second gift
// then shows that the claim is made once, with the panel still open.
TEST_F(DialogTest, GiftShowsItsStepsAndClaimsBeforeClosing) {
  scenes::OpenGift(engine, 0, nullptr);
  EXPECT_EQ(TextOf("GiftPopController.reward"), "0 Steps");
  Press("GiftPopController.claim");
  EXPECT_FALSE(IsOpen("GiftPopController"));

  int claims = 0;
  bool openDuringClaim = false;
  scenes::OpenGift(engine, 25, [&] {
    ++claims;
    openDuringClaim = IsOpen("GiftPopController");
  });
  EXPECT_EQ(TextOf("GiftPopController.reward"), "25 Steps");
  Press("GiftPopController.claim");
  EXPECT_EQ(claims, 1);
  EXPECT_TRUE(openDuringClaim);
  EXPECT_FALSE(IsOpen("GiftPopController"));
}

TEST_F(DialogTest, ToggleShowsTheEnteredFaceAndReportsTheNewState) {
  auto& object = engine.CreateObject("toggle");
  auto& face = object.AddComponent<engine::Image>();
  auto& toggle = object.AddComponent<ToggleController>();
  // The face and both sprite names are set before SetUp, because SetUp shows the entered state at
  // once.
  toggle.button = &face;
  toggle.On = "on";
  toggle.Off = "off";
  std::vector<bool> told;
  std::vector<std::string> facesWhenTold;
  // SetUp shows the state without telling the listener. Each switch changes the face first and
  // then reports, so from true the two switches report false with "off" and then true with "on".
  toggle.SetUp(true, [&](bool isOn) {
    told.push_back(isOn);
    facesWhenTold.push_back(face.sprite);
  });
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(face.sprite, "on");
  toggle.OnSwitch();
  toggle.OnSwitch();
  EXPECT_EQ(told, (std::vector<bool>{false, true}));
  EXPECT_EQ(facesWhenTold, (std::vector<std::string>{"off", "on"}));
  // A second SetUp replaces both state and listener, so the switch below must work with none.
  toggle.SetUp(false, nullptr);
  EXPECT_EQ(face.sprite, "off");
  toggle.OnSwitch(); // no listener
  EXPECT_TRUE(toggle.isOn);
}

// Opened from the settings the panel writes nothing until the tick changes. Opened at the start of play with no
// stored choice it comes this once: it stores 0 as it opens and shows the tick off; a stored choice is kept.
TEST_F(DialogTest, TutorialTickFollowsTheStoredTipsAndWritesOnlyWhenChanged) {
  struct Case {
    std::optional<int> stored;
    bool atStartOfPlay;
    bool tickShown;
    // An empty value means the key must still be absent once the panel is open.
    std::optional<int> storedOnceOpen;
  };
  // Away from the start of play, an absent value shows the tick on. Of the stored values only 1
  // does: 7 shows it off and is left as 7 until the tick is pressed.
  for (auto c : {Case{std::nullopt, false, true, std::nullopt}, Case{0, false, false, 0}, Case{1, false, true, 1},
                 Case{7, false, false, 7}, Case{std::nullopt, true, false, 0}, Case{0, true, false, 0},
                 Case{1, true, true, 1}}) {
    SCOPED_TRACE((c.stored ? std::to_string(*c.stored) : "absent") + (c.atStartOfPlay ? ", start of play" : ""));
    // The preferences live through the whole loop, so the value left by the round before has to go
    // first.
    hp.prefs->DeleteKey("Tips");
    if (c.stored) hp.prefs->SetInt("Tips", *c.stored);
    auto& tutorial = *engine.Instantiate(scenes::TutorialPanel(c.atStartOfPlay)).GetComponent<TutorialController>();
    ASSERT_NE(tutorial.tick, nullptr);
    EXPECT_EQ(tutorial.tick->IsOn(), c.tickShown);
    EXPECT_EQ(tutorial.tickFace->sprite, c.tickShown ? "ui/tickbox/on" : "ui/tickbox/off");
    EXPECT_EQ(hp.prefs->HasKey("Tips"), c.storedOnceOpen.has_value());
    if (c.storedOnceOpen) {
      EXPECT_EQ(hp.prefs->GetInt("Tips"), *c.storedOnceOpen);
    }

    Press("TutorialController.tick");
    // The default of -1 tells an absent key from a stored 0. Pressing writes the opposite of what
    // was shown, not of what was stored: 7 shows off, so it becomes 1 and then 0, and an absent
    // key shown as on becomes 0 and then 1.
    EXPECT_EQ(hp.prefs->GetInt("Tips", -1), c.tickShown ? 0 : 1); // written at once, panel still open
    EXPECT_TRUE(IsOpen("TutorialController"));
    Press("TutorialController.tick");
    EXPECT_EQ(hp.prefs->GetInt("Tips", -1), c.tickShown ? 1 : 0);
    Press("TutorialController.close");
    EXPECT_FALSE(IsOpen("TutorialController"));
  }
}

// A player who never touched the tick still gets tips, because an absent key counts as wanted.
// Closing must therefore leave no value behind.
TEST_F(DialogTest, TutorialClosedUntouchedLeavesTipsAbsent) {
  scenes::OpenTutorial(engine);
  Press("TutorialController.close");
  EXPECT_FALSE(hp.prefs->HasKey("Tips"));
  EXPECT_TRUE(TutorialController::TipsWanted(*hp.prefs));
  hp.prefs->SetInt("Tips", 0);
  EXPECT_FALSE(TutorialController::TipsWanted(*hp.prefs));
  hp.prefs->SetInt("Tips", 1);
  EXPECT_TRUE(TutorialController::TipsWanted(*hp.prefs));
}

TEST_F(DialogTest, CreditsCloseOnTheirButton) {
  scenes::OpenCredits(engine);
  EXPECT_TRUE(IsOpen("CreditsController"));
  Press("CreditsController.close");
  EXPECT_FALSE(IsOpen("CreditsController"));
}

// The button behind would count a press that got through. onControl must be set although the point
// is on none of the dialog's buttons, since the backdrop itself takes the press, and that press
// must not close the dialog even though it is dismissable.
TEST_F(DialogTest, BackdropTakesPressesMeantForWhatLiesBehind) {
  int behind = 0;
  auto& button = engine.CreateObject("behind.button");
  button.AddComponent<engine::RectTransform>().Place({0.5f, 0.5f}, {0, 0}, {720, 1280});
  button.AddComponent<engine::Button>().onClick = [&] { ++behind; };
  scenes::OpenMessage(engine, "t", "d", "b", true, nullptr);
  engine.PointerDown({360, 100}); // above the panel, on the dimmed backdrop
  engine.Frame(0.016f);
  EXPECT_TRUE(engine.GetInput().onControl);
  engine.PointerUp({360, 100});
  engine.Frame(0.016f);
  EXPECT_EQ(behind, 0);
  EXPECT_TRUE(IsOpen("MessageController"));
}
