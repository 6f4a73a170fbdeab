/*
 * Tests the score board in its two faces, the bonus stage entry and the congratulations, and the
 * count that moves points from the "Bonus" line into the score. Some tests go through Show, which
 * scales the points by the configured balance step; others set the count's fields directly.
 * UpdateScoreRemaining is then called with chosen time steps until the count is finished.
 */
#include "HudFixture.h"
#include "app/scenes/HudTemplates.h"
#include "data/DataManager.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include "ui/ScoreBoardController.h"
#include <string>

using namespace pondle;

namespace {

struct ScoreBoard : hudtest::HudFixture {
  ScoreBoardController& board = scenes::MakeScoreBoard(engine);
  // The configuration is a singleton shared with other tests. This initializer runs before the
  // constructor body, so it keeps the old value for the destructor to restore.
  int savedBalance = DataManager::GetInstance().config.balance_step;
  ScoreBoard() { DataManager::GetInstance().config.balance_step = 10; }
  ~ScoreBoard() override { DataManager::GetInstance().config.balance_step = savedBalance; }
  static bool Visible(const engine::Component* c) { return c->gameObject().ActiveInHierarchy(); }
  // Starts a count of `points` as Show leaves it.
  void Count(int points) {
    // Writing the fields directly skips the scaling by the balance step, so any number of points
    // can be counted as is.
    board.score = points;
    board.doneScore = 0;
    board.finish = false;
  }
};

TEST_F(ScoreBoard, CountIsLinearOverTwoSecondsAndStopsExactlyOnTarget) {
  for (int points : {1, 7, 150, 12345, 2000000}) {
    SCOPED_TRACE(points);
    Count(points);
    int frames = 0, last = 0;
    // The frame limit keeps a count that never finishes from hanging the test.
    while (!board.IsFinishScore() && frames < 1000) {
      int counted = board.UpdateScoreRemaining(0.3f);
      ++frames;
      EXPECT_GE(counted, last);
      EXPECT_LE(counted, points);
      // The line and the score label move by the same amount.
      EXPECT_EQ(board.stepRemaining->text, "Bonus: " + std::to_string(points - counted));
      if (frames == 3) {
        // Three frames are 0.9 s of 2 s, or 45%: 150 points stand at 67.5. The tolerance grows
        // with the points because float rounding does too.
        EXPECT_NEAR(board.doneScore, points * 0.45f, points * 1e-5f + 1e-3f);
      }
      last = counted;
    }
    EXPECT_EQ(frames, 7); // 2 s in frames of 0.3 s
    EXPECT_EQ(last, points);
    // Exact equality is wanted here: the last frame passes 2 s, and the count must land on the
    // target, not beyond it.
    EXPECT_EQ(board.doneScore, float(points));
    EXPECT_EQ(board.stepRemaining->text, "Bonus: 0");
  }
}

TEST_F(ScoreBoard, LongFrameOrNothingToCountFinishesAtOnce) {
  Count(500);
  // One step of 5 s exceeds the whole 2 s, so it must give all 500 points and no more.
  EXPECT_EQ(board.UpdateScoreRemaining(5.f), 500);
  EXPECT_TRUE(board.IsFinishScore());
  EXPECT_EQ(board.doneScore, 500.f);

  Count(0);
  EXPECT_EQ(board.UpdateScoreRemaining(0.016f), 0);
  EXPECT_TRUE(board.IsFinishScore());
  EXPECT_EQ(board.stepRemaining->text, "Bonus: 0");
}

TEST_F(ScoreBoard, HugeScoreCountsWithoutOverflow) {
  // The largest int has no exact float and rounds up to 2147483648, which does not fit an int. The
  // finished count must still return the exact score.
  Count(2147483647);
  board.UpdateScoreRemaining(1.f);
  EXPECT_EQ(board.UpdateScoreRemaining(1.f), 2147483647);
  EXPECT_TRUE(board.IsFinishScore());
  EXPECT_EQ(board.stepRemaining->text, "Bonus: 0");
}

TEST_F(ScoreBoard, BonusStageFaceOffersTheEntryAndHasNothingToCount) {
  EXPECT_FALSE(board.gameObject().ActiveSelf());
  board.Show(0, true, false);
  EXPECT_TRUE(board.gameObject().ActiveSelf());
  EXPECT_EQ(board.title->text, "BONUS STAGE");
  EXPECT_TRUE(Visible(board.redeem));
  EXPECT_TRUE(board.tips->ActiveInHierarchy());
  EXPECT_FALSE(Visible(board.button));
  EXPECT_FALSE(Visible(board.stepRemaining));
  // Continuing hides the entry control and the tips but leaves the board open; only Close
  // deactivates it.
  board.TriggerContinue();
  EXPECT_FALSE(Visible(board.redeem));
  EXPECT_FALSE(board.tips->ActiveInHierarchy());
  EXPECT_EQ(board.UpdateScoreRemaining(0.016f), 0);
  EXPECT_TRUE(board.IsFinishScore());
  board.Close();
  EXPECT_FALSE(board.gameObject().ActiveSelf());
}

TEST_F(ScoreBoard, CongratulationsFaceShowsThePointsTimesTheBalanceStep) {
  // With the fixture's balance step of 10, 7 points become 70, and 1 s of the 2 s count returns
  // 35.
  board.Show(7, false, true);
  EXPECT_EQ(board.title->text, "CONGRATULATIONS!");
  EXPECT_EQ(board.Score(), 70);
  EXPECT_TRUE(Visible(board.button));
  EXPECT_FALSE(Visible(board.redeem));
  EXPECT_FALSE(board.tips->ActiveInHierarchy());
  ASSERT_TRUE(Visible(board.stepRemaining));
  EXPECT_EQ(board.stepRemaining->text, "Bonus: 70");
  board.TriggerContinue();
  EXPECT_FALSE(Visible(board.button));
  EXPECT_EQ(board.UpdateScoreRemaining(1.f), 35);
  // Showing again resets the count and brings the continue control back.
  board.Show(2, false, true);
  EXPECT_FALSE(board.IsFinishScore());
  EXPECT_EQ(board.doneScore, 0.f);
  EXPECT_TRUE(Visible(board.button));
  EXPECT_EQ(board.stepRemaining->text, "Bonus: 20");
}

TEST_F(ScoreBoard, PointsBeyondTheIntRangeSaturate) {
  // Times 10 this is 10000000000, far outside int, so the score must stop at the limit instead of
  // wrapping; the negative case stops at the other end.
  board.Show(1000000000, false, true);
  EXPECT_EQ(board.Score(), 2147483647);
  board.Show(-1000000000, false, true);
  // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
  EXPECT_EQ(board.Score(), -2147483647 - 1);
}

} // namespace
