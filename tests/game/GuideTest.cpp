#include "game/GameFixture.h"
#include "game/GuideController.h"
#include "ui/ScoreBoardController.h"
#include <functional>
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::testing;

namespace {

GuideController& GuideOf(Play& play) {
  for (engine::GameObject* object : play.Engine().Objects())
    if (auto* guide = object->GetComponent<GuideController>()) return *guide;
  throw std::runtime_error("no guide in the scene");
}

std::string Shown(GuideController& guide) {
  GuideController::Tip tip = guide.CurrentTip();
  return tip == GuideController::Tip::Count ? "" : GuideController::TipName(tip);
}

} // namespace

// Each thing a newcomer meets in play gets its line the first time it happens; when it happens again later in
// the game, the line does not come back. The guide reads the game and changes nothing in it.
TEST(Guide, EachSituationGetsItsLineTheFirstTimeOnly) {
  struct Case {
    const char* tip;
    std::function<void(Play&, GameManager&)> happen;
  };
  const Case cases[] = {
      {"segment", [](Play& p, GameManager&) { p.Press(1, 1), p.Drag(2, 1); }},
      {"caught",
       [](Play& p, GameManager& gm) { p.DrawRing(), p.Release(), p.Until([&] { return gm.myScore > 0; }, 1); }},
      // (3,1) (2,1) (1,1) (1,0) (2,0): the segment (1,1)-(1,0) walls a cell of route 1, whose monster breaks it.
      {"broken",
       [](Play& p, GameManager& gm) {
         p.Press(3, 1);
         for (auto [x, y] : {std::pair{2, 1}, {1, 1}, {1, 0}, {2, 0}}) p.Drag(x, y);
         p.Until([&] { return gm.dotline->step < 4; }, 8);
         p.Release();
       }},
      {"fewSteps", [](Play&, GameManager& gm) { gm.myStep = 12; }},
      {"giftBar", [](Play&, GameManager& gm) { gm.skillProgress = 5; }},
      {"bonusStage", [](Play&, GameManager& gm) { gm.isBonus = true; }},
      {"bonusOffer",
       [](Play&, GameManager& gm) {
         gm.isEnd = true;
         gm.nextLevelBoard->Show(0, true, false);
       }},
      {"bonusBoard",
       [](Play&, GameManager& gm) {
         gm.isEnd = true;
         gm.nextLevelBoard->Show(40, false, true);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tip);
    Play play;
    GameManager& gm = *play.gm;
    GuideController& guide = GuideOf(play);
    ASSERT_TRUE(play.Until([&] { return gm.mobs.size() == 3; }, 3.0f));
    play.Seconds(0.6f);
    EXPECT_EQ(Shown(guide), "");
    c.happen(play, gm);
    EXPECT_TRUE(play.Until([&] { return Shown(guide) == c.tip; }, 2.0f)) << "shown: " << Shown(guide);
    EXPECT_TRUE(play.Visible("GuideController.tip"));
    EXPECT_NE(play.hp.prefs->GetInt(GuideController::GuideKey), 0) << "not remembered";
    ASSERT_TRUE(play.Until([&] { return Shown(guide) != c.tip; }, 10.0f));
    c.happen(play, gm);
    play.Seconds(1.0f);
    EXPECT_NE(Shown(guide), c.tip) << "shown twice";
  }
}
