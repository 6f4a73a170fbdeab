/*
 * Drives a bonus countdown bar frame by frame with fixed time steps and checks the text it shows
 * and how often it calls bonusEnd. SetTime starts a stage, the engine's frames use it up, and the
 * fixture counts the callbacks in ends.
 */
#include "ui/BonusGameBar.h"
#include "HudFixture.h"
#include "app/scenes/HudTemplates.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include <string>

using namespace pondle;

namespace {

struct BonusBar : hudtest::HudFixture {
  BonusGameBar& bar = scenes::MakeBonusGameBar(engine);
  int ends = 0;
  BonusBar() {
    // The callback holds a pointer to the fixture, which outlives every frame the test runs.
    bar.bonusEnd = [this] { ++ends; };
  }
  const std::string& Shown() const { return bar.timeTxt->text; }
};

TEST_F(BonusBar, ShowsWholeSecondsLeftRoundedDown) {
  struct Case {
    int seconds;
    float frame;
    const char* text;
  } cases[] = {
      {30, 0.1f, "00:29"}, {76, 0.6f, "01:15"}, {601, 1, "10:00"},     {10, 1, "00:09"},
      {546, 1, "09:05"},   {11, 1, "00:10"},    {3600, 0.5f, "59:59"},
  };
  // One bar serves all cases, so each SetTime must replace what the last case left. For 76 s and a
  // frame of 0.6 s, 75.4 s remain and the bar reads 01:15.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    bar.SetTime(c.seconds);
    engine.Frame(c.frame);
    EXPECT_EQ(Shown(), c.text);
  }
  EXPECT_EQ(ends, 0);
}

TEST_F(BonusBar, CallsBackOnceInTheFrameTheTimeRunsOut) {
  EXPECT_FALSE(bar.gameObject().ActiveSelf()); // the scene supplies it hidden
  bar.SetTime(2);
  EXPECT_TRUE(bar.gameObject().ActiveSelf());
  // Three frames of 0.5 s leave 0.5 s of the 2 s, which already rounds down to 00:00. The text
  // reaches zero before the callback is due; the fourth frame brings it.
  Frames(3, 0.5f);
  EXPECT_EQ(Shown(), "00:00");
  EXPECT_EQ(ends, 0);
  engine.Frame(0.5f);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Shown(), "00:00");
  EXPECT_EQ(bar.CurrentSec(), 0.f);
  Frames(5, 0.5f);
  EXPECT_EQ(ends, 1);
  // The next stage counts and calls back again.
  bar.SetTime(1);
  engine.Frame(1.5f); // a long frame overshoots: still one call, and zero is shown
  EXPECT_EQ(ends, 2);
  EXPECT_EQ(Shown(), "00:00");
}

TEST_F(BonusBar, NoCallbackStillEndsAtZero) {
  bar.bonusEnd = nullptr;
  bar.SetTime(1);
  engine.Frame(1.f);
  EXPECT_EQ(Shown(), "00:00");
  EXPECT_EQ(bar.CurrentSec(), 0.f);
}

TEST_F(BonusBar, HiddenBarNeitherCountsNorCallsBack) {
  bar.SetTime(1);
  engine.Frame(0.5f);
  bar.Hide();
  // These frames add up to 2 s, four times what was left, so a bar that still counted while hidden
  // would reach zero here.
  Frames(4, 0.5f);
  EXPECT_EQ(ends, 0);
  EXPECT_FLOAT_EQ(bar.CurrentSec(), 0.5f);
}

TEST_F(BonusBar, NonPositiveStageEndsInTheNextFrame) {
  // SetTime itself must not call back, even with nothing to count; the end waits for the next
  // frame and comes once.
  bar.SetTime(0);
  EXPECT_EQ(ends, 0);
  engine.Frame(0.1f);
  EXPECT_EQ(ends, 1);
  EXPECT_EQ(Shown(), "00:00");
  Frames(3, 0.1f);
  EXPECT_EQ(ends, 1);
}

} // namespace
