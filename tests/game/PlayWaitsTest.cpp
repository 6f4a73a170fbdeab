#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "game/GameFixture.h"
#include "ui/GoalCard.h"

using namespace pondle;
using pondle::testing::Play;

namespace {

std::vector<engine::Vec3> MonsterPositions(Play& play) {
  std::vector<engine::Vec3> out;
  for (MobController* m : play.gm->mobs) out.push_back(m->gameObject().Position());
  return out;
}

bool MonstersMoved(Play& play, int frames) {
  auto before = MonsterPositions(play);
  play.Frames(frames);
  return MonsterPositions(play) != before;
}

} // namespace

// Each level opens with a card of its targets; play waits under it for 1.5 s of frames or until a tap.
TEST(PlayWaits, GoalCardShowsTheTargetsAndHoldsPlayForItsTime) {
  Play play({}, false, 7, true);
  GameManager& gm = *play.gm;
  ASSERT_NE(gm.goalCard, nullptr);
  GoalCard& card = *gm.goalCard;
  EXPECT_TRUE(card.IsShowing());
  EXPECT_EQ(play.Text(card.title), "Level 1");
  EXPECT_TRUE(card.rows[0].row->ActiveSelf());
  EXPECT_EQ(card.rows[0].icon->sprite, gm.monsterSprites[0]);
  EXPECT_EQ(play.Text(card.rows[0].count), "x 2");
  EXPECT_FALSE(card.rows[1].row->ActiveSelf());
  EXPECT_FALSE(card.rows[2].row->ActiveSelf());

  // The monsters appear but stand.
  play.Frames(30);
  ASSERT_EQ(gm.mobs.size(), 3u);
  EXPECT_TRUE(gm.playHeld);
  EXPECT_EQ(play.Engine().TimeScale(), 0.0f);
  EXPECT_FALSE(MonstersMoved(play, 20));

  // 1.5 s is 90 frames at 60 a second, counted from the card's first frame.
  play.Frames(90 - 30 - 20 - 1);
  EXPECT_TRUE(card.IsShowing());
  play.Frames(1);
  EXPECT_FALSE(card.IsShowing());
  EXPECT_FALSE(gm.playHeld);
  EXPECT_EQ(play.Engine().TimeScale(), 1.0f);
  play.Seconds(0.6f); // a new monster stands for half a second
  EXPECT_TRUE(MonstersMoved(play, 10));
  play.DrawRing();
  EXPECT_EQ(gm.myScore, 20);

  // The next level's card, after the transition: two targets, the combo with its own icon.
  ASSERT_TRUE(play.Until([&] { return card.IsShowing(); }, 4.0f));
  EXPECT_EQ(play.Text(card.title), "Level 2");
  EXPECT_TRUE(card.rows[1].row->ActiveSelf());
  EXPECT_EQ(card.rows[1].icon->sprite, "icon/combo");
  EXPECT_EQ(play.Text(card.rows[1].count), "x 1");
  for (const std::string& picture : gm.monsterSprites) EXPECT_NE(picture, "icon/combo");
}

// A tap anywhere (on the board too) dismisses the card; that tap draws no line.
TEST(PlayWaits, ATapDismissesTheGoalCardAtOnce) {
  Play play({}, false, 7, true);
  GameManager& gm = *play.gm;
  play.Frames(3);
  EXPECT_TRUE(gm.playHeld);
  play.Press(1, 1);
  EXPECT_TRUE(gm.goalCard->IsShowing());
  play.Release();
  EXPECT_FALSE(gm.goalCard->IsShowing());
  EXPECT_FALSE(gm.playHeld);
  EXPECT_EQ(gm.dotline->root, nullptr);
  EXPECT_EQ(gm.myStep, 50);
}

// While a panel covers the board nothing of the game runs on: monsters, spawn and bonus clocks, the
// goal card's own time; the board takes no line. Closing the panel lets play go on where it stood.
TEST(PlayWaits, PlayWaitsWhileAPanelCoversTheBoard) {
  struct Case {
    const char* name;
    std::vector<const char*> open;  // controls pressed to open the panel
    std::vector<const char*> close; // controls pressed to close it
  };
  const Case cases[] = {
      {"settings", {"GameManager.settings"}, {"SettingController.done"}},
      {"tutorial from the settings", {"GameManager.settings", "SettingController.guide"}, {"TutorialController.close"}},
      {"credits from the settings", {"GameManager.settings", "SettingController.credits"}, {"CreditsController.close"}},
      {"leave question", {"GameManager.quit"}, {"YesNoController.no"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play play({}, false, 7, true);
    GameManager& gm = *play.gm;
    play.Frames(10);
    for (const char* control : c.open) play.Click(control);
    float cardLeft = gm.goalCard->SecondsLeft();
    play.Frames(200); // longer than the card's time
    EXPECT_TRUE(gm.goalCard->IsShowing());
    EXPECT_FLOAT_EQ(gm.goalCard->SecondsLeft(), cardLeft);
    for (const char* control : c.close) play.Click(control);
    play.Click("GameManager.goalCard");
    play.Seconds(0.6f);
    ASSERT_FALSE(gm.playHeld);
    EXPECT_TRUE(MonstersMoved(play, 5));

    // Opened again in the middle of a line: the line goes at no cost and the monsters stop where they are.
    play.Press(1, 1);
    play.Drag(2, 1);
    ASSERT_EQ(gm.dotline->step, 1);
    for (const char* control : c.open) play.Click(control);
    EXPECT_TRUE(gm.playHeld);
    EXPECT_EQ(gm.dotline->step, 0);
    EXPECT_FALSE(gm.isPress);
    EXPECT_EQ(gm.myStep, 50);
    EXPECT_FALSE(MonstersMoved(play, 60));
    play.Release();
    for (const char* control : c.close) play.Click(control);
    EXPECT_FALSE(gm.playHeld);
    EXPECT_EQ(play.Engine().SceneName(), "GamePlay");
    EXPECT_TRUE(MonstersMoved(play, 5));
  }
}

// The power icon asks before a run ends; it sits well away from the settings gear.
TEST(PlayWaits, LeavingAsksFirstAndTheTwoControlsStandApart) {
  Play play;
  engine::Rect quit{}, settings{};
  for (engine::GameObject* object : play.Engine().Objects()) {
    auto* rt = object->GetComponent<engine::RectTransform>();
    if (rt && object->name == "GameManager.quit" && !object->Parent()) quit = rt->ScreenRect();
    if (rt && object->name == "GameManager.settings") settings = rt->ScreenRect();
  }
  float gap = std::max(settings.x - (quit.x + quit.w), quit.x - (settings.x + settings.w));
  EXPECT_GE(gap, play.Engine().ScreenSize().x * 0.5f) << "the leave control is within reach of the gear";

  play.Click("GameManager.quit");
  play.Frames(1);
  EXPECT_EQ(play.Engine().SceneName(), "GamePlay");
  ASSERT_TRUE(play.Visible("YesNoController"));
  engine::GameObject* title = play.Engine().FindObject("YesNoController.titleLabel");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->GetComponent<engine::Text>()->text, "Leave this game?");
  play.Click("YesNoController.no");
  play.Frames(1);
  EXPECT_FALSE(play.Visible("YesNoController"));
  EXPECT_EQ(play.Engine().SceneName(), "GamePlay");

  play.Click("GameManager.quit");
  play.Click("YesNoController.yes");
  play.Frames(1);
  EXPECT_EQ(play.Engine().SceneName(), "Splash");
}
