#include "app/scenes/SoundTemplate.h"
#include "game/GameFixture.h"
#include "replay/ReplayFormat.h"
#include "services/SoundController.h"
#include "snapshot/Snapshot.h"
#include "ui/BonusGameBar.h"
#include <climits>
#include <functional>

using namespace pondle;
using nlohmann::json;
using pondle::testing::Play;

namespace {

// Every route holds a monster once the board has filled (one frame after set-up, plus the half second
// in which a new monster stands still).
void WaitForMonsters(Play& play, std::size_t count = 3) {
  ASSERT_TRUE(play.Until([&] { return play.gm->mobs.size() == count; }, 3.0f));
  play.Seconds(0.6f);
}

// Nine more two-cell routes around the edge of the board: twelve routes for ten monsters.
void AddOuterRoutes(std::map<std::string, json>& docs) {
  const int cells[][4] = {{3, 0, 4, 0}, {5, 0, 6, 0}, {0, 6, 1, 6}, {2, 6, 3, 6}, {4, 6, 5, 6},
                          {0, 2, 0, 3}, {0, 4, 0, 5}, {6, 2, 6, 3}, {6, 4, 6, 5}};
  for (auto& c : cells)
    docs["path"]["data"].push_back({{"path", {{{"x", c[0]}, {"y", c[1]}}, {{"x", c[2]}, {"y", c[3]}}}}});
}

// Plays levels 1 and 2 with one ring each and takes the bonus stage that follows level 2.
void EnterBonusStage(Play& play) {
  for (int level = 1; level <= 2; ++level) {
    if (play.Visible("GameManager.goalCard")) play.Click("GameManager.goalCard");
    WaitForMonsters(play);
    play.DrawRing();
    play.Release();
    if (level == 1) play.Seconds(2.6f);
  }
  play.Click("ScoreBoardController.redeem");
  play.Frames(2);
}

} // namespace

// One game through all four ways a level ends: the timed transition, the bonus-stage board, the
// bonus score board and the final board, with every budget and score change on the way.
TEST(GamePlay, LevelsEndThroughTransitionBonusStageAndFinalBoard) {
  Play play;
  GameManager& gm = *play.gm;
  ASSERT_NE(play.gm, nullptr);
  EXPECT_EQ(gm.myStep, 50);
  EXPECT_EQ(play.Text(gm.levelTxt), "Lv 1");
  ASSERT_EQ(gm.IsTaken.size(), 3u);
  WaitForMonsters(play);

  // Level 1: the ring catches both monsters inside it: (5 + 5) x 2 for the "Double" band; the line
  // costs 8 less the 2 steps the catch gives back; both M01 targets are met.
  play.DrawRing();
  EXPECT_EQ(gm.myScore, 20);
  EXPECT_EQ(gm.myStep, 44);
  EXPECT_EQ(gm.skillProgress, 5);
  EXPECT_EQ(gm.caughtTarget["M01"], 2);
  EXPECT_TRUE(gm.isEnd);
  EXPECT_EQ(gm.mobs.size(), 1u);
  EXPECT_FALSE(gm.IsTaken[0]);
  EXPECT_FALSE(gm.IsTaken[2]);
  EXPECT_EQ(play.Text(gm.transition), "Level 1 cleared\n+15 steps");
  play.Release();

  play.Seconds(1.0f);
  EXPECT_EQ(play.Text(gm.levelTxt), "Lv 2");
  EXPECT_EQ(play.Text(gm.transition), "");
  EXPECT_EQ(gm.myStep, 59);
  EXPECT_TRUE(gm.isEnd);
  play.Seconds(1.6f);
  EXPECT_FALSE(gm.isEnd);
  EXPECT_EQ(gm.level->level, 2);
  EXPECT_TRUE(gm.dotMap->GetNode(0, 4)->isLight);
  WaitForMonsters(play);

  // Level 2: the same catch also counts one combo and meets both targets; the level has a bonus stage.
  play.DrawRing();
  EXPECT_EQ(gm.myScore, 40);
  EXPECT_EQ(gm.myStep, 53);
  EXPECT_EQ(gm.caughtTarget["Combo"], 1);
  EXPECT_TRUE(gm.isEnd);
  play.Release();
  EXPECT_TRUE(play.Visible("ScoreBoardController.redeem"));
  play.Click("ScoreBoardController.redeem");
  play.Frames(2);
  EXPECT_TRUE(gm.isBonus);
  EXPECT_FALSE(gm.isEnd);
  EXPECT_FLOAT_EQ(DataManager::GetInstance().speedFactor, 1.5f);
  EXPECT_EQ(gm.myStep, 73);
  EXPECT_EQ(play.Text(gm.levelTxt), "BONUS");
  EXPECT_FALSE(gm.dotMap->GetNode(0, 4)->isLight);
  WaitForMonsters(play);

  // The bonus stage: lines are free, points go to the score and to the stage's own tally.
  play.DrawRing();
  EXPECT_EQ(gm.myScore, 40 + 28);
  EXPECT_EQ(gm.bonusScore, 28);
  EXPECT_EQ(gm.myStep, 73);
  EXPECT_EQ(gm.skillProgress, 10);
  EXPECT_EQ(play.Text(gm.deductTxt), "10");
  play.Release();
  ASSERT_TRUE(play.Until([&] { return gm.isEnd; }, 3.0f));
  EXPECT_FALSE(gm.isBonus);
  EXPECT_FLOAT_EQ(DataManager::GetInstance().speedFactor, 1.0f);
  EXPECT_EQ(gm.nextLevelBoard->Score(), 280);
  play.Click("ScoreBoardController.button");
  EXPECT_TRUE(gm.isClearingStage);
  ASSERT_TRUE(play.Until([&] { return !gm.isClearingStage; }, 3.0f));
  EXPECT_EQ(gm.myScore, 348);
  EXPECT_EQ(gm.myStep, 93);
  EXPECT_EQ(gm.level->level, 3);
  EXPECT_EQ(play.Text(gm.levelTxt), "Lv 3");
  WaitForMonsters(play);

  // Level 3 is the last: the final board, without a revive.
  play.DrawRing();
  EXPECT_EQ(gm.myScore, 368);
  EXPECT_EQ(gm.caughtTarget["M01"], 1);
  EXPECT_TRUE(gm.isEnd);
  EXPECT_EQ(play.Text(gm.gameOverTitleMsg), "CONGRATULATIONS!");
  EXPECT_EQ(play.Text(gm.gameOverMessage), "You have Cleared all the levels!\nYour Score: 368!");
  EXPECT_TRUE(gm.gameOverBoard->ActiveSelf());
  EXPECT_FALSE(gm.revive->gameObject().ActiveSelf());
  EXPECT_TRUE(gm.leaderButton->gameObject().ActiveSelf());
}

// A thorn in the way costs 1 step and a thunder dot 10; both drop the line.
TEST(GamePlay, ThornCostsOneAndThunderTen) {
  Play play([](auto& docs) {
    docs["level"]["data"][0]["map"] = 1;
    docs["level"]["data"][0]["thorn_count"] = 1;
    docs["obstacle"]["data"][0]["paths"].erase(0); // only the thunder dot (0,4)
  });
  GameManager& gm = *play.gm;
  ASSERT_TRUE(play.Until([&] { return gm.thorns.size() == 1 && gm.thorns[0]->path->IsThron; }, 2.0f));
  EXPECT_TRUE(gm.dotMap->GetNode(0, 4)->isLight);

  play.Press(1, 4);
  play.Drag(0, 4);
  EXPECT_EQ(gm.myStep, 40);
  EXPECT_FALSE(gm.isPress);
  EXPECT_EQ(gm.dotline->step, 0);
  EXPECT_EQ(play.NoticeText(), "Shock! -10 steps");
  play.Release();

  // A segment across the thorn's cell: its two dots follow from the cell's kind.
  Path* cell = gm.thorns[0]->path;
  int px = cell->gridX, py = cell->gridY;
  std::pair<int, int> from, to;
  if (px % 2 == 0 && py % 2 == 1)
    from = {px / 2, (py + 1) / 2}, to = {px / 2 + 1, (py + 1) / 2};
  else if (px % 2 == 1)
    from = {(px + 1) / 2, py / 2}, to = {(px + 1) / 2, py / 2 + 1};
  else
    from = {px / 2, py / 2}, to = {px / 2 + 1, py / 2 + 1};
  play.Press(from.first, from.second);
  play.Drag(to.first, to.second);
  EXPECT_EQ(gm.myStep, 39);
  EXPECT_FALSE(gm.isPress);
  EXPECT_EQ(play.Text(gm.deductTxt), "");
  EXPECT_EQ(play.NoticeText(), "Thorn! -1 step");
  play.Release();

  // A loop round a corner of the board, where no route runs, catches nothing and says so; the notice
  // clears once it has been read.
  play.Press(3, 3);
  for (auto [x, y] : {std::pair{4, 3}, {4, 4}, {3, 4}, {3, 3}}) play.Drag(x, y);
  EXPECT_EQ(gm.myStep, 35);
  EXPECT_EQ(play.NoticeText(), "Nothing caught");
  play.Release();
  play.Seconds(1.5f);
  EXPECT_EQ(play.NoticeText(), "");
}

// A monster held up by a wall breaks through: the line loses the part up to the wall's dot and the
// player the steps of that part. Releasing what is left costs nothing.
TEST(GamePlay, BreakThroughCutsTheLineAndItsSteps) {
  Play play;
  GameManager& gm = *play.gm;
  WaitForMonsters(play);
  // (3,1) (2,1) (1,1) (1,0) (2,0): the segment (1,1)-(1,0) walls cell (1,0) of route 1.
  play.Press(3, 1);
  for (auto [x, y] : {std::pair{2, 1}, {1, 1}, {1, 0}, {2, 0}}) play.Drag(x, y);
  EXPECT_EQ(gm.dotline->step, 4);
  EXPECT_EQ(play.Text(gm.deductTxt), "6");
  ASSERT_TRUE(play.Until([&] { return gm.dotline->step < 4; }, 8.0f));
  EXPECT_EQ(gm.dotline->step, 1);
  EXPECT_EQ(gm.myStep, 47);
  play.Frames(1);
  EXPECT_EQ(play.Text(gm.deductTxt), "9");
  play.Release();
  EXPECT_EQ(gm.myStep, 47);
  EXPECT_FALSE(gm.isEnd);
}

// Game over offers one revive per game: the second game over has no revive and a shorter title.
TEST(GamePlay, GameOverOffersOneRevive) {
  Play play([](auto& docs) {
    docs["config"]["initial_step"] = 12;
    docs["level"]["data"][0]["map"] = 1;
  });
  GameManager& gm = *play.gm;
  play.Frames(2);
  play.Press(1, 4);
  play.Drag(0, 4); // 12 - 10 = 2 left: the two steps are turned into points
  EXPECT_TRUE(gm.isEnd);
  EXPECT_EQ(gm.myScore, 20);
  EXPECT_EQ(play.Text(gm.gameOverTitleMsg), "GAME OVER, RETRY?");
  // No capture reported a score: the boards rank 0, and the steps left are shown apart.
  EXPECT_EQ(play.Text(gm.gameOverMessage), "Your Score: 0");
  EXPECT_EQ(play.Text(gm.gameOverCredit), "+20 for steps left, not ranked");
  EXPECT_TRUE(play.Visible("GameManager.revive"));
  for (MobController* m : gm.mobs) EXPECT_TRUE(m->isPause);
  play.Release();

  play.Click("GameManager.revive");
  EXPECT_FALSE(gm.isEnd);
  EXPECT_TRUE(gm.wasRevive);
  EXPECT_EQ(gm.myStep, 100);
  EXPECT_FALSE(gm.gameOverBoard->ActiveSelf());
  for (MobController* m : gm.mobs) EXPECT_FALSE(m->isPause);

  for (int i = 0; i < 10; ++i) {
    play.Press(1, 4);
    play.Drag(0, 4);
    play.Release();
  }
  EXPECT_TRUE(gm.isEnd);
  EXPECT_EQ(gm.myStep, 0);
  EXPECT_EQ(gm.myScore, 20);
  EXPECT_EQ(play.Text(gm.gameOverTitleMsg), "GAME OVER?");
  EXPECT_EQ(play.Text(gm.gameOverCredit), "+20 for steps left, not ranked"); // still no capture since
  EXPECT_FALSE(gm.revive->gameObject().ActiveSelf());
  gm.Revive(); // the hidden button cannot be pressed; a direct call does nothing either
  EXPECT_EQ(gm.myStep, 0);
  EXPECT_TRUE(gm.isEnd);
}

// The capture that meets the last target wins the level even when it leaves 3 steps or fewer: the level's
// grant comes, and the step check follows at the start of the next level. A game over there keeps the new
// level's set-up: the monsters arrive paused behind the board, and the revive plays the level in full.
TEST(GamePlay, LastTargetMetOnTheLastStepsClearsTheLevel) {
  struct Case {
    int budget;
    int grant;
    int stepsAtLevel2;
    bool gameOverAtLevel2;
  };
  for (Case c : {Case{9, 15, 18, false}, Case{8, 0, 2, true}}) {
    SCOPED_TRACE(c.budget);
    Play play([&](auto& docs) {
      docs["config"]["initial_step"] = c.budget;
      docs["level"]["data"][0]["clear_stage_step"] = c.grant;
      docs["level"]["data"][1]["thorn_count"] = 2;
    });
    GameManager& gm = *play.gm;
    WaitForMonsters(play);
    play.DrawRing(); // left = 2 + budget - 8: 3 or 2
    EXPECT_TRUE(gm.isEnd);
    EXPECT_EQ(gm.myScore, 20); // no leftover credited: the game goes on
    EXPECT_EQ(gm.myStep, c.budget - 6);
    EXPECT_FALSE(gm.gameOverBoard->ActiveSelf());
    EXPECT_EQ(play.Text(gm.transition).rfind("Level 1 cleared", 0), 0u);
    play.Release();
    play.Seconds(2.6f);
    EXPECT_EQ(gm.level->level, 2);
    EXPECT_EQ(gm.myStep, c.stepsAtLevel2);
    EXPECT_EQ(gm.isEnd, c.gameOverAtLevel2);
    EXPECT_EQ(gm.gameOverBoard->ActiveSelf(), c.gameOverAtLevel2);
    if (c.gameOverAtLevel2) {
      EXPECT_EQ(play.Text(gm.gameOverTitleMsg), "GAME OVER, RETRY?");
      play.Seconds(1.2f);
      ASSERT_EQ(gm.mobs.size(), 3u);
      for (MobController* m : gm.mobs) EXPECT_TRUE(m->isPause);
      play.Click("GameManager.revive");
    }
    play.Seconds(1.2f);
    EXPECT_FALSE(gm.isEnd);
    EXPECT_EQ(gm.mobs.size(), 3u);
    for (MobController* m : gm.mobs) EXPECT_FALSE(m->isPause);
    EXPECT_EQ(gm.thorns.size(), 2u);
    EXPECT_EQ(gm.obstacles.size(), 1u);
    EXPECT_TRUE(gm.dotMap->GetNode(0, 4)->isLight);
  }
}

// The replay's end is what the board said: a game whose one level is won on its last 3 steps is
// "cleared", like one won with steps to spare; a game out of steps is "gameover".
TEST(GamePlay, TheReplayEndsAsTheBoardSaid) {
  struct Case {
    int budget;
    bool thunder; // the first line runs into the electrified dot instead of catching
    const char* title;
    const char* end;
  };
  for (Case c : {Case{9, false, "CONGRATULATIONS!", "cleared"}, Case{50, false, "CONGRATULATIONS!", "cleared"},
                 Case{12, true, "GAME OVER, RETRY?", "gameover"}}) {
    SCOPED_TRACE(c.budget);
    Play play([&](auto& docs) {
      docs["config"]["initial_step"] = c.budget;
      docs["level"]["data"] = json::array({docs["level"]["data"][0]}); // level 1 is the last
      if (c.thunder) docs["level"]["data"][0]["map"] = 1;
    });
    GameManager& gm = *play.gm;
    WaitForMonsters(play);
    if (c.thunder) {
      play.Press(1, 4);
      play.Drag(0, 4);
    } else {
      play.DrawRing();
    }
    play.Release();
    EXPECT_EQ(play.Text(gm.gameOverTitleMsg), c.title);
    EXPECT_LE(gm.myStep, c.budget);
    play.Click("GameManager.quit");
    play.Frames(1);
    EXPECT_FALSE(play.app->Recorder().Recording());
    EXPECT_EQ(play.app->Recorder().Current().result.end, c.end);
  }
}

// Gifts are granted inside the call that starts them; one that leaves 3 steps or fewer ends the game.
TEST(GamePlay, StepGiftsAreGrantedAtOnce) {
  Play play;
  GameManager& gm = *play.gm;
  gm.myStep = 5;
  play.Engine().StartSequence(gm, gm.RedeemGift(20));
  EXPECT_EQ(gm.myStep, 25);
  EXPECT_FALSE(gm.isEnd);

  gm.myStep = 2;
  play.Engine().StartSequence(gm, gm.RedeemGift(0));
  EXPECT_EQ(gm.myScore, 20);
  EXPECT_TRUE(gm.isEnd);
  EXPECT_EQ(play.Text(gm.gameOverTitleMsg), "GAME OVER, RETRY?");
}

// The bonus monster's kind follows the steps lacking; with every route taken none comes and the
// level keeps its one chance.
TEST(GamePlay, BonusMonsterKindAndRoute) {
  for (auto [needed, kind] : {std::pair{29, "R01"}, {30, "R02"}, {49, "R02"}, {50, "R03"}}) {
    Play play([](auto& docs) {
      docs["path"]["data"].push_back({{"path", {{{"x", 6}, {"y", 0}}, {{"x", 6}, {"y", 1}}}}});
    });
    GameManager& gm = *play.gm;
    WaitForMonsters(play, 4);
    // Every route is taken: no bonus monster, and the chance stays open.
    play.Engine().StartSequence(gm, gm.GenBonusMonster(0, needed));
    play.Seconds(0.2f);
    EXPECT_FALSE(gm.bonusMonster);
    EXPECT_FALSE(gm.IsWasBonus());
    gm.IsTaken[3] = false;
    play.Engine().StartSequence(gm, gm.GenBonusMonster(0, needed));
    play.Seconds(0.2f);
    ASSERT_TRUE(gm.bonusMonster) << needed;
    EXPECT_EQ(*gm.bonusMonster->config->id, kind);
    EXPECT_TRUE(gm.IsWasBonus());
    EXPECT_TRUE(gm.bonusDetector[0]);
  }
}

// Documents are not trusted: a route through a missing cell, a kind without a picture and a layout
// piece off the board are each reported once and skipped.
TEST(GamePlay, BrokenDocumentsAreReportedAndSkipped) {
  Play play([](auto& docs) {
    docs["path"]["data"][1]["path"][2] = {{"x", 40}, {"y", 0}};
    docs["level"]["data"][0]["monster_type"] = {"M01", "M99"};
    docs["level"]["data"][0]["target_rate"] = 100; // every spawn a non-target: M01 or the broken M99
    docs["level"]["data"][0]["map"] = 1;
    docs["obstacle"]["data"][0]["paths"][0]["x"] = -3;
    docs["level"]["data"][0]["disturb"] = {"A01"};
  });
  GameManager& gm = *play.gm;
  play.Seconds(3.0f);
  EXPECT_TRUE(gm.BrokenRoutes().count(1));
  EXPECT_FALSE(gm.IsTaken[1]);
  for (MobController* m : gm.mobs) EXPECT_NE(m->PathIndex, 1);
  EXPECT_TRUE(gm.obstacles.empty());
  EXPECT_TRUE(gm.dotMap->GetNode(0, 4)->isLight);
  int errors = play.ErrorLines();
  EXPECT_GE(errors, 2);
  EXPECT_LE(errors, 4);
  play.Seconds(3.0f);
  EXPECT_EQ(play.ErrorLines(), 0);
}

// The tutorial opens when the player has not turned it off; the settings panel opens once and does
// not stop play.
TEST(GamePlay, TutorialAndSettingsPanel) {
  {
    Play play({}, true);
    EXPECT_TRUE(play.Visible("TutorialController"));
  }
  Play play;
  GameManager& gm = *play.gm;
  EXPECT_FALSE(play.Visible("TutorialController"));
  play.Click("GameManager.settings");
  EXPECT_TRUE(gm.IsSetting);
  gm.BtnSetting();
  play.Frames(1);
  int panels = 0;
  for (engine::GameObject* object : play.Engine().Objects()) panels += object->name == "SettingController";
  EXPECT_EQ(panels, 1);
  EXPECT_FALSE(gm.isEnd);
  play.Click("SettingController.done");
  EXPECT_FALSE(gm.IsSetting);
}

// While a line is drawn the top bar previews the budget it would leave and the label the steps the
// line may still take; the line is given up at 10 steps, or outside the bonus stage when it would
// leave no step. Neither costs anything.
TEST(GamePlay, LinesAreGivenUpAtTenStepsOrWhenNoStepWouldBeLeft) {
  const std::pair<int, int> snake[] = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 1}, {3, 1}, {2, 1}, {1, 1}, {0, 1}, {0, 2}};
  struct Case {
    int budget;
    int givenUpAt; // the segment whose drag drops the line
    const char* reason;
  };
  for (Case c : {Case{50, 10, "Line too long"}, Case{5, 5, "Not enough steps"}}) {
    Play play([&](auto& docs) { docs["config"]["initial_step"] = c.budget; });
    GameManager& gm = *play.gm;
    play.Frames(2);
    play.Press(0, 0);
    play.Frames(1); // the held pointer is read from the frame after the press
    EXPECT_TRUE(gm.isPress);
    // The label counts what can really still be drawn: never more than the steps that would be left.
    EXPECT_EQ(play.Text(gm.deductTxt), std::to_string(std::min(10, c.budget)));
    for (int i = 0; i < c.givenUpAt - 1; ++i) play.Drag(snake[i].first, snake[i].second);
    EXPECT_EQ(gm.dotline->step, c.givenUpAt - 1);
    EXPECT_EQ(play.Text(gm.deductTxt), std::to_string(std::min(10, c.budget) - (c.givenUpAt - 1)));
    EXPECT_EQ(play.Text(gm.gameTopBar->stepTxt), std::to_string(c.budget - (c.givenUpAt - 1)));
    play.Drag(snake[c.givenUpAt - 1].first, snake[c.givenUpAt - 1].second);
    EXPECT_FALSE(gm.isPress) << c.budget;
    EXPECT_EQ(gm.dotline->step, 0);
    EXPECT_EQ(play.Text(gm.deductTxt), "");
    EXPECT_EQ(play.Text(gm.gameTopBar->stepTxt), std::to_string(c.budget));
    EXPECT_EQ(gm.myStep, c.budget);
    EXPECT_EQ(play.NoticeText(), c.reason); // the player reads why the line went
    play.Release();
  }

  // A press beside every dot still counts as a press; releasing it costs nothing.
  Play play;
  GameManager& gm = *play.gm;
  play.Frames(2);
  engine::Vec2 between = (play.DotOnScreen(1, 1) + play.DotOnScreen(2, 2)) * 0.5f;
  play.Engine().PointerDown(between);
  play.Frames(2);
  EXPECT_TRUE(gm.isPress);
  EXPECT_EQ(gm.dotline->root, nullptr);
  EXPECT_EQ(play.Text(gm.deductTxt), "10");
  play.Release();
  EXPECT_FALSE(gm.isPress);
  EXPECT_EQ(play.Text(gm.deductTxt), "");
  EXPECT_EQ(gm.myStep, 50);
}

// The combo meter pays its gift at 100, at once and on top of the capture; the gift grows by 10 up
// to 130 and stays there.
TEST(GamePlay, ComboMeterPaysOutAtOneHundred) {
  struct Case {
    int progress, rewards;
    int progressAfter, rewardsAfter, stepAfter;
  };
  for (Case c : {Case{97, 20, 2, 30, 50 + 20 - 6}, Case{94, 120, 99, 120, 44}, Case{100, 130, 5, 130, 50 + 130 - 6}}) {
    Play play;
    GameManager& gm = *play.gm;
    WaitForMonsters(play);
    gm.skillProgress = c.progress;
    gm.skillStepRewards = c.rewards;
    play.DrawRing();
    EXPECT_EQ(gm.skillProgress, c.progressAfter) << c.progress;
    EXPECT_EQ(gm.skillStepRewards, c.rewardsAfter) << c.progress;
    EXPECT_EQ(gm.myStep, c.stepAfter) << c.progress;
  }
}

// A player half way through the targets but short of steps is sent one bonus monster per level.
TEST(GamePlay, RescueSendsOneBonusMonsterPerLevel) {
  auto edit = [](auto& docs) {
    docs["config"]["initial_step"] = 12;
    docs["level"]["data"][0]["achivement"]["first_count"] = 4;
    AddOuterRoutes(docs);
  };
  // Twelve routes for ten monsters: find a game whose monsters stand on both routes inside the ring.
  for (unsigned seed = 1; seed < 40; ++seed) {
    Play play(edit, false, seed);
    GameManager& gm = *play.gm;
    WaitForMonsters(play, 10);
    int inside = 0;
    for (MobController* m : gm.mobs) inside += m->PathIndex == 0 || m->PathIndex == 2;
    if (inside != 2) continue;
    play.DrawRing(); // 2 of 4 caught; left = 2 + 12 - 8 = 6 < 2 missing x 4
    EXPECT_FALSE(gm.isEnd);
    EXPECT_EQ(gm.myStep, 6);
    play.Seconds(0.2f);
    ASSERT_TRUE(gm.bonusMonster);
    EXPECT_EQ(*gm.bonusMonster->config->id, "R01");
    EXPECT_TRUE(gm.bonusDetector[0]);
    EXPECT_TRUE(gm.IsTaken[gm.bonusMonster->PathIndex]);
    for (MobController* m : gm.mobs) EXPECT_NE(m, gm.bonusMonster.get());
    return;
  }
  FAIL() << "no seed put monsters on both inner routes";
}

// A killer whose time is up leaves with a log line naming its place in the list and its route, and a
// killer of the same kind comes back on a route chosen afresh.
TEST(GamePlay, KillerIsReplacedWhenItsTimeIsUp) {
  Play play([](auto& docs) {
    AddOuterRoutes(docs);
    docs["level"]["data"][0]["disturb"] = {"A01"};
    docs["monster"]["data"][2]["appear_time"] = 1.0; // A01
  });
  GameManager& gm = *play.gm;
  ASSERT_TRUE(play.Until([&] { return gm.disturb.size() == 1; }, 2.5f));
  int route = gm.disturb[0]->PathIndex;
  std::string line;
  ASSERT_TRUE(play.Until(
      [&] {
        for (auto& l : play.hp.log.TakeNew())
          if (l.text.rfind("Killer: ", 0) == 0) line = l.text;
        return !line.empty();
      },
      2.0f));
  EXPECT_EQ(line, "Killer: 0:" + std::to_string(route));
  EXPECT_TRUE(gm.disturb.empty());
  ASSERT_TRUE(play.Until([&] { return gm.disturb.size() == 1; }, 2.1f));
  EXPECT_EQ(*gm.disturb[0]->config->id, "A01");
  // Every route in use is marked, and only those.
  int taken = 0;
  for (auto& [r, isTaken] : gm.IsTaken) taken += isTaken;
  EXPECT_EQ(taken, int(gm.mobs.size() + gm.disturb.size()));
}

// A game lost during the bonus stage holds the stage's clock until the revive; the stage then runs
// out and its points are counted as usual.
TEST(GamePlay, GameOverInTheBonusStageHoldsItsClock) {
  Play play([](auto& docs) { docs["level"]["data"][0]["bonus"] = {{"monster", {"M02"}}, {"time", 3}}; });
  GameManager& gm = *play.gm;
  WaitForMonsters(play);
  play.DrawRing();
  play.Release();
  play.Click("ScoreBoardController.redeem");
  play.Frames(2);
  ASSERT_TRUE(gm.isBonus);
  play.Seconds(1.5f); // the clock has run for half a second of its 3
  gm.GameOver();
  play.Seconds(5.0f);
  EXPECT_TRUE(gm.isBonus);
  EXPECT_FALSE(play.Visible("ScoreBoardController"));
  EXPECT_TRUE(gm.gameOverBoard->ActiveSelf());
  play.Click("GameManager.revive");
  // The stage has no targets of its own, so the revive does not end it: it runs on at bonus speed.
  EXPECT_FALSE(gm.isEnd);
  EXPECT_TRUE(gm.isBonus);
  EXPECT_NE(DataManager::GetInstance().speedFactor, 1.0f);
  play.Seconds(2.4f);
  EXPECT_FALSE(gm.isEnd);
  ASSERT_TRUE(play.Until([&] { return gm.isEnd; }, 0.2f));
  EXPECT_FALSE(gm.isBonus);
  EXPECT_EQ(DataManager::GetInstance().speedFactor, 1.0f);
  EXPECT_TRUE(play.Visible("ScoreBoardController.button"));
  EXPECT_FALSE(gm.gameOverBoard->ActiveSelf());
}

// A level asking for more thorns than the board has cells gets as many as there are cells, and one error line.
TEST(GamePlay, ThornsAreCappedAtTheCellsOfTheBoard) {
  Play play([](auto& docs) { docs["level"]["data"][0]["thorn_count"] = 2000000000; });
  GameManager& gm = *play.gm;
  play.Frames(3);
  int cells = 0;
  for (auto& column : gm.dotMap->paths)
    for (auto& cell : column) cells += cell.IsVoid ? 0 : 1;
  EXPECT_EQ(int(gm.thorns.size()), cells);
  EXPECT_EQ(play.ErrorLines(), 1);
}

// A killer whose time runs out while the level-end board waits is not replaced into the bonus stage.
TEST(GamePlay, KillerRunningOutAtLevelEndStaysOutOfTheBonusStage) {
  Play play([](auto& docs) {
    // A 7 x 7 board with more routes than the bonus stage fills, so a stray killer would find one.
    docs["config"]["column"] = 7;
    docs["config"]["row"] = 7;
    for (int py : {6, 8, 10})
      for (int px = 0; px < 10; px += 2)
        docs["path"]["data"].push_back({{"path", {{{"x", px}, {"y", py}}, {{"x", px + 1}, {"y", py}}}}});
    for (int px : {6, 8, 10})
      for (int py = 0; py < 6; py += 2)
        docs["path"]["data"].push_back({{"path", {{{"x", px}, {"y", py}}, {{"x", px}, {"y", py + 1}}}}});
    docs["level"]["data"][0]["disturb"] = {"A01"};
    docs["level"]["data"][0]["bonus"] = {{"monster", {"M02"}}, {"time", 3}};
    docs["level"]["data"][0]["target_rate"] = 0; // every monster is the target, one catch clears the level
    docs["level"]["data"][0]["achivement"]["first_count"] = 1;
  });
  GameManager& gm = *play.gm;
  ASSERT_TRUE(play.Until([&] { return gm.disturb.size() == 1; }, 2.5f));
  WaitForMonsters(play, 10);
  play.DrawRing();
  play.Release();
  ASSERT_TRUE(gm.isEnd);
  gm.disturb[0]->duration = 0.01f; // killers walk on while play stands still; its replacement waits 0.5 to 2 s
  play.Frames(2);
  ASSERT_TRUE(gm.disturb.empty());
  play.Click("ScoreBoardController.redeem");
  play.Frames(2);
  ASSERT_TRUE(gm.isBonus);
  play.Seconds(2.5f);
  EXPECT_TRUE(gm.disturb.empty());
}

// Documents may hold steps and points near the int limits: the budget and the score are held at the int
// range, never wrapped.
TEST(GamePlay, HugeDocumentValuesSaturateTheBudgetAndTheScore) {
  struct Case {
    const char* name;
    pondle::testing::Edit edit;
    std::function<void(GameManager&)> before; // after the monsters are out, before the ring
    std::function<void(Play&, GameManager&)> check;
    std::size_t monsters = 3;
  };
  auto level1 = [](std::map<std::string, json>& docs) -> json& { return docs["level"]["data"][0]; };
  auto unmet = [&](std::map<std::string, json>& docs) { level1(docs)["achivement"]["first_count"] = 5; };
  const Case cases[] = {
      {"score",
       [](auto& docs) { docs["monster"]["data"][0]["score"] = INT_MAX; },
       {},
       [](Play&, GameManager& gm) { EXPECT_EQ(gm.myScore, INT_MAX); }},
      {"combo reward",
       [](auto& docs) { docs["config"]["combo"][0]["reward"] = INT_MAX; },
       {},
       [](Play&, GameManager& gm) { EXPECT_EQ(gm.myScore, INT_MAX); }},
      {"step_reward",
       [](auto& docs) { docs["monster"]["data"][0]["step_reward"] = INT_MAX; },
       {},
       [](Play& play, GameManager& gm) {
         EXPECT_EQ(gm.myStep, INT_MAX);
         play.Seconds(1.1f); // the level's grant on top
         EXPECT_EQ(gm.myStep, INT_MAX);
       }},
      {"negative step_reward",
       [&](auto& docs) {
         unmet(docs);
         docs["monster"]["data"][0]["step_reward"] = INT_MIN;
       },
       {},
       [](Play&, GameManager& gm) {
         EXPECT_TRUE(gm.isEnd);
         EXPECT_EQ(gm.myScore, INT_MIN);
         EXPECT_EQ(gm.myStep, 50 - INT_MAX);
       }},
      {"clear_stage_step",
       [&](auto& docs) { level1(docs)["clear_stage_step"] = INT_MAX; },
       {},
       [](Play& play, GameManager& gm) {
         play.Seconds(1.1f);
         EXPECT_EQ(gm.myStep, INT_MAX);
       }},
      {"initial_step",
       [](auto& docs) { docs["config"]["initial_step"] = INT_MAX; },
       {},
       [](Play& play, GameManager& gm) {
         EXPECT_EQ(gm.myStep, INT_MAX - 6);
         play.Seconds(1.1f);
         EXPECT_EQ(gm.myStep, INT_MAX);
       }},
      {"balance_step",
       [&](auto& docs) {
         unmet(docs);
         docs["config"]["initial_step"] = 9;
         docs["config"]["balance_step"] = INT_MAX;
       },
       {},
       [](Play&, GameManager& gm) {
         EXPECT_TRUE(gm.isEnd); // 3 steps left, each worth the whole int range
         EXPECT_EQ(gm.myScore, INT_MAX);
       }},
      {"target count", [&](auto& docs) { level1(docs)["achivement"]["first_count"] = INT_MAX; },
       [](GameManager& gm) { gm.caughtTarget["M01"] = INT_MAX - 1; },
       [](Play&, GameManager& gm) {
         EXPECT_EQ(gm.caughtTarget["M01"], INT_MAX);
         EXPECT_TRUE(gm.isEnd); // met
       }},
      {"targets' sum and the rescue's need",
       [&](auto& docs) {
         level1(docs)["achivement"]["first_count"] = INT_MAX;
         level1(docs)["achivement"]["second"] = "Combo";
         level1(docs)["achivement"]["second_count"] = INT_MAX;
         AddOuterRoutes(docs); // routes left free for the bonus monster
       },
       [](GameManager& gm) {
         gm.caughtTarget["M01"] = INT_MAX - 10;
         gm.caughtTarget["Combo"] = INT_MAX / 4;
       },
       [](Play& play, GameManager& gm) {
         EXPECT_FALSE(gm.isEnd);
         play.Seconds(0.2f); // missing x 4 is far beyond any step count: the largest bonus monster comes
         ASSERT_TRUE(gm.bonusMonster);
         EXPECT_EQ(*gm.bonusMonster->config->id, "R03");
       },
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Play play(c.edit);
    GameManager& gm = *play.gm;
    WaitForMonsters(play, c.monsters);
    if (c.before) c.before(gm);
    play.DrawRing();
    c.check(play, gm);
  }

  // A budget at the bottom of the range gives up the first segment rather than wrap into a huge one.
  Play play([](auto& docs) { docs["config"]["initial_step"] = INT_MIN; });
  GameManager& gm = *play.gm;
  play.Frames(2);
  play.Press(1, 1);
  play.Frames(1);
  play.Drag(2, 1);
  EXPECT_EQ(gm.dotline->step, 0);
  EXPECT_EQ(gm.myStep, INT_MIN);
}

// The bonus stage's clock shows its whole time and stands still until the stage's monsters appear.
TEST(GamePlay, TheBonusClockStartsWithTheStagesMonsters) {
  Play play;
  GameManager& gm = *play.gm;
  EnterBonusStage(play);
  ASSERT_TRUE(gm.isBonus);
  EXPECT_EQ(play.Text(gm.bonusGameBar->timeTxt), "00:03");
  play.Seconds(0.95f);
  EXPECT_TRUE(gm.mobs.empty());
  EXPECT_EQ(gm.bonusGameBar->CurrentSec(), 3.0f);
  ASSERT_TRUE(play.Until([&] { return !gm.mobs.empty(); }, 0.2f));
  EXPECT_GT(gm.bonusGameBar->CurrentSec(), 2.95f);
  play.Seconds(2.9f);
  EXPECT_FALSE(gm.isEnd);
  EXPECT_TRUE(play.Until([&] { return gm.isEnd; }, 0.2f));
}

// A game cut short in the bonus stage continues in the bonus stage with the bonus tune, heard only once
// the catch-up is over.
TEST(GamePlay, AGameContinuedInTheBonusStagePlaysTheBonusTune) {
  Play play({}, false, 7, /*goalCards=*/true); // as a player has it, so that the game replays
  GameManager* gm = play.gm;
  play.Engine().Instantiate(scenes::SoundTemplate());
  SoundController* sound = SoundController::Instance;
  ASSERT_NE(sound, nullptr);
  EnterBonusStage(play);
  ASSERT_TRUE(gm->isBonus);
  ASSERT_EQ(sound->PlayingBg(), SoundController::BGM::BONUS);
  play.Frames(30);
  replay::Replay kept = play.app->Recorder().Current();

  play.app->OfferSavedGame(kept);
  play.app->AnswerSavedGame(true);
  play.Engine().OpenScene("GamePlay");
  std::size_t heardBefore = play.hp.audio.Events().size();
  play.Frames(1); // the new scene and its catch-up
  for (auto& l : play.hp.log.TakeNew()) ADD_FAILURE() << l.text;
  gm = play.Engine().FindObject("GameManager")->GetComponent<GameManager>();
  EXPECT_TRUE(gm->isBonus);
  EXPECT_EQ(play.Text(gm->levelTxt), "BONUS");
  EXPECT_EQ(sound->PlayingBg(), SoundController::BGM::BONUS);
  std::vector<std::string> heard;
  for (std::size_t i = heardBefore; i < play.hp.audio.Events().size(); ++i)
    if (play.hp.audio.Events()[i].what == "play" || play.hp.audio.Events()[i].what == "oneshot")
      heard.push_back(play.hp.audio.Events()[i].what + " " + play.hp.audio.Events()[i].clip);
  EXPECT_EQ(heard, std::vector<std::string>{"play BONUS"});
  sound->gameObject().engine().Destroy(sound->gameObject());
  play.Frames(1);
}

// The budget a game starts with is the documents' sum held at the int range, with or without a gift, and
// the game's replay carries it whole: it reads back for a continue and for the services.
TEST(GamePlay, AnyStartingBudgetIsRecordedAndReadBack) {
  for (std::pair<int, int> start : {std::pair{INT_MAX, 0}, {INT_MAX, 10}, {INT_MIN, -10}, {2'000'000, 0}}) {
    SCOPED_TRACE(std::to_string(start.first) + " + " + std::to_string(start.second));
    Play play([&](auto& docs) {
      docs["config"]["initial_step"] = start.first;
      DataManager::GetInstance().extraStep = start.second;
    });
    int budget = play.app->Recorder().Current().budget;
    EXPECT_EQ(budget, play.gm->myStep);
    replay::ReadResult read = replay::ReadReplay(replay::WriteReplay(play.app->Recorder().Current()));
    ASSERT_TRUE(read.replay) << read.error;
    EXPECT_EQ(read.replay->budget, budget);
  }
}

// A game left during its bonus stage, by the leave control or after a game over, never ended the stage: the
// next game still starts with monsters at their own speed.
TEST(GamePlay, ANewGameStartsAtNormalSpeedAfterLeavingABonusStage) {
  for (bool gameOver : {false, true}) {
    SCOPED_TRACE(gameOver ? "game over, then the menu" : "left during the stage");
    Play play([](auto& docs) { docs["level"]["data"][0]["bonus"] = {{"monster", {"M02"}}, {"time", 30}}; });
    GameManager& gm = *play.gm;
    WaitForMonsters(play);
    play.DrawRing();
    play.Release();
    play.Click("ScoreBoardController.redeem");
    play.Frames(2);
    ASSERT_TRUE(gm.isBonus);
    ASSERT_FLOAT_EQ(DataManager::GetInstance().speedFactor, 1.5f);
    if (gameOver) gm.GameOver();
    play.Engine().OpenScene("Menu");
    play.Frames(2);
    play.Engine().OpenScene("GamePlay");
    play.Frames(2);
    EXPECT_FLOAT_EQ(DataManager::GetInstance().speedFactor, 1.0f);
    GameManager* next = nullptr;
    for (engine::GameObject* object : play.Engine().Objects())
      if (auto* found = object->GetComponent<GameManager>()) next = found;
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(play.Until([&] { return !next->mobs.empty(); }, 3.0f));
    EXPECT_FLOAT_EQ(next->mobs[0]->moveSpeed(), float(next->mobs[0]->config->speed));
  }
}

// Kept on purpose: a press that begins on a control, or on the backdrop of an open panel, is meant for
// that control or panel and starts no line, where any other press does (even one beside every dot).
TEST(GamePlay, APressOnAControlOrAPanelsBackdropStartsNoLine) {
  Play play;
  GameManager& gm = *play.gm;
  play.Frames(2);
  auto rectOf = [&](const std::string& name) {
    json ui = snapshot::TakeSnapshot(play.Engine(), {})["ui"];
    EXPECT_TRUE(ui.contains(name)) << name;
    json r = ui[name]["rect"];
    return engine::Vec2{r[0].get<float>() + r[2].get<float>() / 2, r[1].get<float>() + r[3].get<float>() / 2};
  };
  struct Case {
    const char* name;
    std::function<engine::Vec2()> where;
    bool startsLine;
  };
  const Case cases[] = {
      {"the settings control", [&] { return rectOf("GameManager.settings"); }, false},
      {"the settings panel's backdrop beside the panel",
       [&] {
         play.Click("GameManager.settings");
         EXPECT_TRUE(play.Visible("SettingController"));
         return engine::Vec2{10, play.DotOnScreen(2, 2).y};
       },
       false},
      {"a dot with nothing above it",
       [&] {
         play.Click("SettingController.done");
         return play.DotOnScreen(2, 2);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Vec2 at = c.where();
    play.Engine().PointerDown(at);
    play.Frames(2);
    EXPECT_EQ(gm.isPress, c.startsLine);
    EXPECT_EQ(gm.dotline->root != nullptr, c.startsLine);
    play.Engine().PointerUp(at);
    play.Frames(1);
  }
}
