/*
 * Drives Dotline the way a pointer would, with a press through StartDraw and then repeated
 * DrawMove calls, and checks the chain of dots, the drawn points, the board marks and the sounds.
 * A move may step to a neighbour, close on the first dot, be stopped by a thorn or an electrified
 * dot, or only drag the loose end. Closing reports the step count to caughMonster and clears the
 * line; breakNode cuts dots off its beginning. Dots are 1 apart, so offsets read directly as
 * spacings.
 */
#include "BoardFixture.h"
#include "art/Animations.h"
#include "services/SoundController.h"
#include <string>
#include <vector>

using namespace pondle;
using pondle::testing::BoardFixture;
using Status = Dotline::DotStatus;

namespace {

struct LineFixture : BoardFixture {
  void SetUp() override {
    engine.Instantiate([](engine::GameObject& o) { o.AddComponent<SoundController>(); });
    Build(5, 5);
    hp.audio.TakeOneShots();
  }
  int Dots() { return int(std::count(sounds().begin(), sounds().end(), "DOT")); }
  // TakeOneShots hands over what was played since its last call, so heard collects the total for
  // the whole test. This also lets Dots call it twice: whichever call comes second adds nothing
  // and leaves the other iterator valid.
  const std::vector<std::string>& sounds() {
    auto fresh = hp.audio.TakeOneShots();
    heard.insert(heard.end(), fresh.begin(), fresh.end());
    return heard;
  }
  std::vector<engine::Vec2> Points() {
    std::vector<engine::Vec2> out;
    for (auto& p : line->line->points) out.push_back(p.xy());
    return out;
  }
  std::vector<std::pair<int, int>> Chain() {
    std::vector<std::pair<int, int>> out;
    for (Node* n = line->root; n; n = n->to) out.emplace_back(n->gridX, n->gridY);
    return out;
  }
  // Looks only at what a line leaves behind; boxes, thorns and lit dots do not count.
  bool BoardClean() {
    for (auto& column : map->nodes)
      for (auto& n : column)
        if (n.first || n.isDot || n.pre || n.to) return false;
    for (auto& column : map->paths)
      for (auto& c : column)
        if (c.IsObstacle || c.ObstacleRoot || c.coverL || c.coverT || c.coverR || c.coverB) return false;
    return true;
  }
  std::vector<std::string> heard;
};

} // namespace

TEST_F(LineFixture, APressBesideEveryDotStartsNoLine) {
  line->StartDraw(At(1, 1) + engine::Vec2(0.5f, 0.5f));
  EXPECT_EQ(line->getRoot(), nullptr);
  int remaining = -1;
  EXPECT_EQ(line->DrawMove(At(2, 1), remaining), Status::CANCEL);
  EXPECT_EQ(remaining, 0);
  EXPECT_TRUE(Points().empty());
  EXPECT_EQ(Dots(), 0);
}

TEST_F(LineFixture, DrawingGrowsTheChainMarksTheSegmentAndFollowsThePointer) {
  line->StartDraw(At(1, 1) + engine::Vec2(0.3f, 0));
  ASSERT_EQ(line->root, &N(1, 1));
  EXPECT_TRUE(N(1, 1).first && N(1, 1).isDot);
  // The first point snaps to the dot, not to the press 0.3 beside it; the second is the loose end
  // that later moves drag along.
  EXPECT_EQ(Points(), (std::vector<engine::Vec2>{At(1, 1), At(1, 1)}));
  line->StartDraw(At(3, 3)); // a second press while drawing changes nothing
  EXPECT_EQ(line->root, &N(1, 1));

  int remaining = -1;
  engine::Vec2 pointer = At(2, 1) + engine::Vec2(0.1f, 0.2f);
  EXPECT_EQ(line->DrawMove(pointer, remaining), Status::CANCEL);
  EXPECT_EQ(remaining, 1);
  EXPECT_EQ(line->step, 1);
  EXPECT_EQ(line->current, &N(2, 1));
  EXPECT_EQ(N(1, 1).to, &N(2, 1));
  EXPECT_EQ(N(2, 1).pre, &N(1, 1));
  EXPECT_TRUE(N(2, 1).isDot && !N(2, 1).first);
  EXPECT_TRUE(P(2, 1).IsObstacle);
  EXPECT_EQ(P(2, 1).ObstacleRoot, &N(1, 1));
  EXPECT_EQ(Points(), (std::vector<engine::Vec2>{At(1, 1), At(2, 1), pointer}));
  EXPECT_EQ(Dots(), 1);

  engine::Vec2 loose = At(2, 1) + engine::Vec2(0.5f, -0.5f); // no dot within reach
  EXPECT_EQ(line->DrawMove(loose, remaining), Status::CANCEL);
  EXPECT_EQ(Points(), (std::vector<engine::Vec2>{At(1, 1), At(2, 1), loose}));
  EXPECT_EQ(Dots(), 1);

  // The line never runs back onto its own inner dots.
  EXPECT_EQ(line->DrawMove(At(3, 2), remaining), Status::CANCEL);
  EXPECT_EQ(line->DrawMove(At(2, 1), remaining), Status::CANCEL);
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 2}}));
  EXPECT_EQ(remaining, 2);
}

TEST_F(LineFixture, TheFirstDotReachedTooEarlyChangesNothingButSounds) {
  Draw({{1, 1}, {2, 1}});
  int remaining = -1;
  // Out and back is only two segments, too few to close, so the touch is refused; each one still
  // sounds, giving 1 + 3 = 4 at the end.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(line->DrawMove(At(1, 1), remaining), Status::CANCEL);
    EXPECT_EQ(remaining, 1);
  }
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  EXPECT_TRUE(N(1, 1).first);
  EXPECT_EQ(Points().back(), At(1, 1));
  EXPECT_EQ(Dots(), 4);
}

TEST_F(LineFixture, ClosingCallsTheHandlerThenClearsEverything) {
  struct Case {
    const char* name;
    bool handler;
    int caught, given;
    Status status;
    int remaining;
  };
  // Three segments are burned, and remaining is what is left after the handler's addition: 3 - 2 =
  // 1 in the first case. The status depends on whether the handler returns zero, and having no
  // handler counts as none caught.
  const Case cases[] = {
      {"caught", true, 2, 2, Status::CAUGHT, 1},
      {"none caught", true, 0, 0, Status::FAILED, 3},
      {"no handler", false, 0, 0, Status::FAILED, 3},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    int burned = -1, counterOnEntry = -1;
    line->caughMonster = nullptr;
    if (c.handler)
      line->caughMonster = [&](int burnedStep, int& step) {
        burned = burnedStep;
        counterOnEntry = step;
        EXPECT_TRUE(P(2, 1).IsObstacle); // the closing segment is marked before the handler runs
        EXPECT_FALSE(N(1, 1).first);
        step += c.given;
        return c.caught;
      };
    int remaining = -1;
    EXPECT_EQ(Draw({{1, 1}, {2, 2}, {2, 1}, {1, 1}}, &remaining), c.status);
    EXPECT_EQ(remaining, c.remaining);
    if (c.handler) {
      EXPECT_EQ(burned, 3);
      // The counter passed by reference is already back to 0 here; the length of the closed line
      // arrives in the separate first argument.
      EXPECT_EQ(counterOnEntry, 0);
    }
    EXPECT_EQ(line->root, nullptr);
    EXPECT_EQ(line->current, nullptr);
    EXPECT_EQ(line->step, 0);
    EXPECT_TRUE(Points().empty());
    EXPECT_TRUE(BoardClean());
  }
}

TEST_F(LineFixture, ThornsAndElectrifiedDotsStopTheStepWithoutChangingTheLine) {
  auto thunder = art::ThunderAnimation();
  Draw({{1, 1}, {2, 1}});
  // A value no step count can have; finding it unchanged further down shows that a stopped step
  // does not write the argument.
  int remaining = -7;

  N(3, 1).TurnLight("obstacle/Ob02", thunder);
  EXPECT_EQ(line->DrawMove(At(3, 1), remaining), Status::SHOCKED);
  P(4, 1).IsThron = true; // the cell between (2, 1) and (3, 1): the thorn is tested first
  EXPECT_EQ(line->DrawMove(At(3, 1), remaining), Status::THORN);
  // This pointer is one spacing beyond the last column, still near enough to be followed; the
  // search picks (3, 1) and meets the thorn before it.
  EXPECT_EQ(line->DrawMove(At(2, 1) + engine::Vec2(3.0f, 0), remaining), Status::THORN); // nearest search too
  EXPECT_EQ(remaining, -7);
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));
  EXPECT_EQ(Dots(), 1);

  // An electrified first dot can never be closed on.
  line->resetDraw();
  N(1, 1).TurnLight("obstacle/Ob02", thunder);
  Draw({{1, 1}, {2, 1}, {2, 2}});
  EXPECT_EQ(line->DrawMove(At(1, 1), remaining), Status::SHOCKED);
  EXPECT_EQ(line->step, 2);
}

TEST_F(LineFixture, ObstaclePiecesBlockTheSegmentsThatCrossTheirCell) {
  int remaining = 0;
  P(2, 1).IsBox = true; // edge cell between (1, 1) and (2, 1)
  Draw({{1, 1}});
  EXPECT_EQ(line->DrawMove(At(2, 1), remaining), Status::CANCEL);
  EXPECT_EQ(line->step, 0);
  // With (2, 1) blocked, (2, 2) and (2, 0) are equally near the pointer; up-right stands before
  // down-right in myNeighbours and wins.
  EXPECT_EQ(line->DrawMove(At(1, 1) + engine::Vec2(4.0f, 0), remaining), Status::CANCEL); // nearest: not (2, 1)
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}}));
  line->resetDraw();

  // On the bottom outline the square cell beside the segment blocks it; on the top outline nothing does.
  P(2, 0).IsBox = true;
  Draw({{1, 0}, {2, 0}});
  EXPECT_EQ(line->step, 0);
  line->resetDraw();
  // The top segment's entry in obstacleNeighbours is null, so a box in the cell just below it has
  // no effect, unlike the substitute cell (2, 0) above.
  P(2, 6).IsBox = true;
  EXPECT_EQ(Draw({{1, 4}, {2, 4}}), Status::CANCEL);
  EXPECT_EQ(line->step, 1);
}

TEST_F(LineFixture, NearTestTakesTheLastHitAndFarSwipeTheNearestEarliest) {
  int remaining = 0;
  // Pointer 0.5 from both right (2, 1) and up-right (2, 2), less than 2 from the last dot.
  Draw({{1, 1}});
  // Both dots are hit; right is first and up-right sixth in the neighbour order, and the later hit
  // replaces the earlier.
  line->DrawMove(At(1, 1) + engine::Vec2(1.0f, 0.5f), remaining);
  EXPECT_EQ(line->current, &N(2, 2));
  line->resetDraw();

  // Far to the right, level between the same two: equally near, the earlier in the order wins.
  Draw({{1, 1}});
  // Both dots are sqrt(4.25), about 2.06, from the pointer, so the tie stays with the one tested
  // first.
  line->DrawMove(At(1, 1) + engine::Vec2(3.0f, 0.5f), remaining);
  EXPECT_EQ(line->current, &N(2, 1));
  line->resetDraw();

  // A pointer just under 2.0 away that hits no dot leaves the line alone; at 2.0 it moves it.
  Draw({{2, 2}});
  // Dot (2, 2) is at the origin, so 2.0 is met exactly; at 1.99 the pointer is still 0.99 from (2,
  // 3), too far to hit it.
  line->DrawMove(At(2, 2) + engine::Vec2(0, 1.99f), remaining);
  EXPECT_EQ(line->step, 0);
  line->DrawMove(At(2, 2) + engine::Vec2(0, 2.0f), remaining);
  EXPECT_EQ(line->current, &N(2, 3));
}

// A swipe is followed only over the board: a pointer more than one dot spacing outside the outer dots moves
// the loose end and nothing else, however many frames it stays there.
TEST_F(LineFixture, APointerOffTheBoardOnlyMovesTheLooseEnd) {
  struct Case {
    const char* name;
    engine::Vec2 offset; // from dot (4, 2), on the right edge of the 5 x 5 board
    bool follows;
  };
  // The limit is measured from the outer dots: 0.95 past the last column is followed and 1.05 is
  // not, while 3.5 down from row 2 ends 1.5 below row 0.
  const Case cases[] = {
      {"just within a spacing to the right", {0.95f, 2.0f}, true},
      {"beyond a spacing to the right", {1.05f, 2.0f}, false},
      {"far to the right", {30.0f, 0.0f}, false},
      {"below the board", {-2.0f, -3.5f}, false},
      {"over the board", {-3.0f, 0.5f}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Draw({{4, 2}});
    engine::Vec2 pointer = At(4, 2) + c.offset;
    int remaining = 0;
    // Repeats the same pointer because a followed one can step again on a later call; one off the
    // board must not creep along the edge like that.
    for (int frame = 0; frame < 8; ++frame) EXPECT_EQ(line->DrawMove(pointer, remaining), Status::CANCEL);
    if (c.follows) {
      EXPECT_GT(line->step, 0);
    } else {
      EXPECT_EQ(line->step, 0);
      EXPECT_EQ(line->current, &N(4, 2));
      EXPECT_EQ(Points().back(), pointer);
    }
    line->resetDraw();
  }
}

TEST_F(LineFixture, BreakingCutsTheBeginningAndRemarksTheRest) {
  Draw({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {2, 2}});
  engine::Vec2 loose = At(2, 2) + engine::Vec2(0.2f, 0.2f);
  int remaining = 0;
  line->DrawMove(loose, remaining);
  ASSERT_EQ(line->step, 4);

  EXPECT_EQ(line->breakNode(line->root), 1);
  EXPECT_EQ(line->step, 3);
  EXPECT_EQ(line->root, &N(2, 1));
  EXPECT_TRUE(N(2, 1).first);
  EXPECT_FALSE(N(1, 1).first || N(1, 1).isDot || N(1, 1).to);
  EXPECT_EQ(N(2, 1).pre, nullptr);
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}, {3, 2}, {2, 2}}));
  EXPECT_EQ(Points(), (std::vector<engine::Vec2>{At(2, 1), At(3, 1), At(3, 2), At(2, 2), loose}));
  EXPECT_FALSE(P(2, 1).IsObstacle); // the lost segment's wall is gone
  // The remaining segments are marked again from earlier to later dot, so the wall at (4, 1)
  // belongs to (2, 1).
  EXPECT_EQ(P(4, 1).ObstacleRoot, &N(2, 1));

  // The same marks as the three segments drawn afresh.
  std::vector<std::string> after;
  for (auto& column : map->paths)
    for (auto& c : column)
      after.push_back(std::string() + char('0' + c.IsObstacle) + char('0' + c.coverL) + char('0' + c.coverT) +
                      char('0' + c.coverR) + char('0' + c.coverB));
  map->ResetMap();
  map->ConnectPath(N(2, 1), N(3, 1));
  map->ConnectPath(N(3, 1), N(3, 2));
  map->ConnectPath(N(3, 2), N(2, 2));
  std::size_t i = 0;
  for (auto& column : map->paths)
    for (auto& c : column)
      EXPECT_EQ(after[i++], std::string() + char('0' + c.IsObstacle) + char('0' + c.coverL) + char('0' + c.coverT) +
                                char('0' + c.coverR) + char('0' + c.coverB));

  // A cut in the middle takes every dot before it.
  EXPECT_EQ(line->breakNode(&N(3, 1)), 2);
  // The cut removes the segment leaving (3, 1) and the one before it, so 3 - 2 = 1 step is left.
  EXPECT_EQ(line->step, 1);
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{3, 2}, {2, 2}}));
}

TEST_F(LineFixture, ASecondBreakOfTheSameLineChargesOnlyItsOwnSegments) {
  Draw({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {2, 2}});
  EXPECT_EQ(line->breakNode(line->root), 1);
  // The charge is counted from the present root, not from the dot first pressed, so the steps go
  // 4, 3, 2.
  EXPECT_EQ(line->breakNode(line->root), 1);
  EXPECT_EQ(line->step, 2);
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{3, 1}, {3, 2}, {2, 2}}));
  EXPECT_FALSE(N(1, 1).isDot || N(2, 1).isDot);
  // The line still closes normally afterwards.
  int burned = 0;
  line->caughMonster = [&](int b, int&) { return burned = b, 0; };
  // The press at (2, 2) is ignored because a line is in progress. Two more steps, through (2, 1),
  // which the second break had freed, join the two that were left: 2 + 2 = 4.
  EXPECT_EQ(Draw({{2, 2}, {2, 1}, {3, 1}}), Status::FAILED);
  EXPECT_EQ(burned, 4);
}

TEST_F(LineFixture, BreakingAtADotOutsideTheLineOrItsEndChangesNothing) {
  Draw({{1, 1}, {2, 1}, {3, 1}});
  EXPECT_EQ(line->breakNode(&N(4, 4)), 0);
  // The last dot has no segment after it, so there is nothing to cut.
  EXPECT_EQ(line->breakNode(line->current), 0);
  EXPECT_EQ(line->breakNode(nullptr), 0);
  EXPECT_EQ(line->step, 2);
  EXPECT_EQ(Chain(), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST_F(LineFixture, ResetAndColour) {
  Draw({{1, 1}, {2, 1}, {3, 2}});
  line->resetDraw();
  EXPECT_EQ(line->step, 0);
  EXPECT_EQ(line->getRoot(), nullptr);
  EXPECT_TRUE(Points().empty());
  EXPECT_TRUE(BoardClean());
  line->ChangeColor(map->bonusDot);
  EXPECT_EQ(line->line->startColor, map->bonusDot);
  EXPECT_EQ(line->line->endColor, map->bonusDot);
}
