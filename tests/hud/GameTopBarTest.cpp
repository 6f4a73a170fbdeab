/*
 * Exercises the bar at the top of the game screen: three target indicators, the bonus meter, the
 * step budget and its animations. Targets and meter share one kind of slot, a StateController,
 * whose fill is measured from laid-out rectangles rather than read from a stored value.
 * SetupAchivement prepares the slots for a level, and UpdateCaught then changes one slot by index.
 */
#include "ui/GameTopBar.h"
#include "HudFixture.h"
#include "app/scenes/HudTemplates.h"
#include "data/LevelModel.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/Mask.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "ui/StateController.h"
#include <algorithm>
#include <string>

using namespace pondle;

namespace {

struct TopBar : hudtest::HudFixture {
  GameTopBar& bar = scenes::MakeGameTopBar(engine);

  // How much of the mask the fill bar covers, 0..1, from the laid-out rectangles.
  static float Filled(const StateController& s) {
    engine::Rect bar = s.progress->LocalRectInCanvas();
    engine::Rect mask = s.mask->gameObject().GetComponent<engine::RectTransform>()->LocalRectInCanvas();
    // The covered part is the overlap of the two spans on the x axis. With a mask from 0 to 100
    // and a bar from -70 to 30 the overlap is 30, giving 0.3; spans that do not meet give a
    // negative width, which is cut to 0.
    float left = std::max(bar.x, mask.x), right = std::min(bar.x + bar.w, mask.x + mask.w);
    return std::max(0.f, right - left) / mask.w;
  }
  // True only for the unticked face: label and fill bar in view, tick hidden and the mask's own
  // graphic drawn.
  static bool Shows(const StateController& s) {
    return s.label->gameObject().ActiveInHierarchy() && s.progress->gameObject().ActiveInHierarchy() &&
           !s.ticker->gameObject().ActiveInHierarchy() && s.mask->showMaskGraphic;
  }
};

TEST_F(TopBar, CountsAreClampedAndTickWhenMet) {
  struct Case {
    int caught, max;
    std::string label;
    bool ticked;
    float filled;
  } cases[] = {
      {0, 10, "0/10", false, 0},  {3, 10, "3/10", false, 0.3f}, {9, 10, "9/10", false, 0.9f},
      {10, 10, "10/10", true, 1}, {12, 10, "10/10", true, 1},   {0, 0, "0/0", true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.caught) + " of " + std::to_string(c.max));
    StateController& slot = *bar.achivements[1];
    // The slot is reused, so a tick left by the previous case has to be cleared before the next
    // count.
    slot.UnTick();
    // A count above its maximum is shown as the maximum, so 12 of 10 reads 10/10. A maximum of 0
    // is met from the start and ticks at 0/0.
    bar.UpdateCaught(c.caught, c.max, 1);
    EXPECT_EQ(slot.label->text, c.label);
    EXPECT_EQ(slot.IsTicked(), c.ticked);
    EXPECT_EQ(slot.ticker->gameObject().ActiveInHierarchy(), c.ticked);
    EXPECT_EQ(Shows(slot), !c.ticked);
    // A ticked slot no longer shows its unticked face, so the fill is compared only for targets
    // still open.
    if (!c.ticked) {
      EXPECT_NEAR(Filled(slot), c.filled, 1e-4f);
    }
  }
}

TEST_F(TopBar, IndexOutsideTheIndicatorsChangesNothing) {
  // All three slots start at 1/5, so a stray 5/5 from index 3 (one past the end) or -1 would show
  // as a changed label or a tick.
  for (int i = 0; i < 3; ++i) bar.UpdateCaught(1, 5, i);
  bar.UpdateCaught(5, 5, 3);
  bar.UpdateCaught(5, 5, -1);
  for (auto* slot : bar.achivements) {
    EXPECT_EQ(slot->label->text, "1/5");
    EXPECT_FALSE(slot->IsTicked());
  }
}

TEST_F(TopBar, MeterShowsAtMostAHundredPercent) {
  bar.UpdateBonus(45);
  EXPECT_EQ(bar.bonus->label->text, "45%");
  EXPECT_NEAR(Filled(*bar.bonus), 0.45f, 1e-4f);
  // Both label and fill stop at the limit: 130 gives 100% and a full mask.
  bar.UpdateBonus(130);
  EXPECT_EQ(bar.bonus->label->text, "100%");
  EXPECT_NEAR(Filled(*bar.bonus), 1.f, 1e-4f);
  EXPECT_FALSE(bar.bonus->IsTicked()); // the meter is never ticked
}

TEST_F(TopBar, FillBarSlidesByItsWidth) {
  StateController& s = *bar.achivements[0];
  float w = s.progress->Size().x;
  float y = s.progress->anchoredPosition.y;
  // The bar is moved, not resized. For a width of 200 its anchored x goes from -100 when empty to
  // 100 when full, while y keeps its value.
  s.UpdateProgress(0);
  EXPECT_FLOAT_EQ(s.progress->anchoredPosition.x, -w * 0.5f);
  s.UpdateProgress(1);
  EXPECT_FLOAT_EQ(s.progress->anchoredPosition.x, w * 0.5f);
  EXPECT_FLOAT_EQ(s.progress->anchoredPosition.y, y);
  EXPECT_NEAR(Filled(s), 1.f, 1e-4f);
}

TEST_F(TopBar, GrantShowsOnTheCaptionThenTheBudgetASecondLater) {
  bar.UpdateStep(100);
  // The first argument is the new budget, the second the grant shown on the caption: 100 steps
  // plus 20 make 120.
  bar.UpdateStepWithTransition(120, 20);
  EXPECT_EQ(bar.transition->text, "20");
  EXPECT_EQ(bar.stepTxt->text, "100");
  EXPECT_EQ(bar.transitionAnimator->CurrentState(), "transition");
  // Three frames make 0.75 s, so the old budget must still stand. The fourth completes the second,
  // clearing the caption and showing 120 together.
  Frames(3, 0.25f);
  EXPECT_EQ(bar.transition->text, "20");
  EXPECT_EQ(bar.stepTxt->text, "100");
  engine.Frame(0.25f);
  EXPECT_EQ(bar.transition->text, "");
  EXPECT_EQ(bar.stepTxt->text, "120");
}

TEST_F(TopBar, DeductRestartsFromItsBeginning) {
  bar.StepDeducting();
  engine.Frame(0.1f);
  ASSERT_TRUE(bar.stepAnimator->IsPlaying("deduct"));
  // The clip is already 0.1 s in and still playing; a second deduction has to put its time back to
  // 0 rather than let it run on.
  bar.StepDeducting();
  EXPECT_EQ(bar.stepAnimator->StateTime(), 0.f);
}

TEST_F(TopBar, SetupShowsTheLevelsTargetsWithTheirIcons) {
  const std::vector<std::string> sprites{"monster/M01", "monster/M02", "monster/M03"};
  struct Case {
    Achivement targets;
    std::vector<bool> shown;
    std::vector<std::string> icons, labels;
  } cases[] = {
      {{"M02", 5}, {true, false, false}, {"monster/M02"}, {"0/5"}},
      {{"Combo", 3, "M01", 8}, {true, true, false}, {"icon/combo", "monster/M01"}, {"0/3", "0/8"}},
      {{"M03", 4, "Combo", 2, "M01", 6},
       {true, true, true},
       {"monster/M03", "icon/combo", "monster/M01"},
       {"0/4", "0/2", "0/6"}},
  };
  // Each level starts from what the previous one left: ticked, hidden or shown.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.targets.first + " " + c.targets.second + " " + c.targets.third);
    // Ticking every slot first proves that setup clears old ticks on the slots it shows.
    for (auto* slot : bar.achivements) slot->Tick();
    LevelModel level;
    level.achivement = c.targets;
    bar.SetupAchivement(level, sprites, "icon/combo");
    for (std::size_t i = 0; i < 3; ++i) {
      StateController& slot = *bar.achivements[i];
      EXPECT_EQ(slot.gameObject().ActiveSelf(), c.shown[i]) << i;
      // The icons and labels lists hold entries for shown slots only, so going on with a hidden
      // one would index past their end.
      if (!c.shown[i]) continue;
      EXPECT_FALSE(slot.IsTicked()) << i;
      EXPECT_TRUE(Shows(slot)) << i;
      EXPECT_NEAR(Filled(slot), 0.f, 1e-4f) << i;
      EXPECT_EQ(slot.image->sprite, c.icons[i]) << i;
      EXPECT_EQ(slot.label->text, c.labels[i]) << i;
    }
  }
}

TEST_F(TopBar, SetupTicksAnEmptyTargetAndBlanksAKindWithoutPicture) {
  LevelModel level;
  // A target of 0 is already met and ticks during setup. No sprite in the list matches M09, so its
  // slot gets an empty picture and an error naming the kind is logged; the slot after it is still
  // set up normally.
  level.achivement = {"M09", 0, "M02", 3};
  bar.SetupAchivement(level, {"monster/M01", "monster/M02"}, "icon/combo");
  EXPECT_TRUE(bar.achivements[0]->IsTicked());
  EXPECT_EQ(bar.achivements[0]->image->sprite, "");
  EXPECT_EQ(bar.achivements[1]->image->sprite, "monster/M02");
  EXPECT_FALSE(bar.achivements[1]->IsTicked());
  auto lines = hp.log.All();
  // This must stop the test on an empty log, since back() on an empty container is undefined.
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines.back().error);
  EXPECT_NE(lines.back().text.find("M09"), std::string::npos);
}

} // namespace
