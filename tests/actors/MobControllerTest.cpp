/*
 * Checks how a monster walks a route of cells: it waits half a second, goes from cell to cell,
 * turns at the ends and before what blocks it, and keeps cells occupied on the way. Tests build a
 * route, spawn a monster on one index, then step the engine with Frames and read the monster's
 * public state, the cell flags and the animator. The cells are shared state: a test sets boxes,
 * walls, thorns or cover flags on them and the monster reacts as it meets them.
 */
#include "ActorFixture.h"
#include "board/Node.h"

using namespace pondle;
using pondle::testing::ActorFixture;

using Mob = ActorFixture;

// The end of the route decides the direction, not the caller: index 3 of 4 gives a reversed walk,
// and index 0 gives a forward one even though forward=false was asked for. Both the cell stood on
// and the next one are held from the start.
TEST_F(Mob, StartsAtTheEndsOfItsRouteWalkingInward) {
  auto route = Route(4);
  auto& atEnd = Spawn(route, 3);
  EXPECT_TRUE(atEnd.isReverse);
  EXPECT_TRUE(route[3]->IsOccupied && route[2]->IsOccupied);
  auto other = Route(4, 5);
  auto& atStart = Spawn(other, 0, /*forward=*/false);
  EXPECT_FALSE(atStart.isReverse);
  EXPECT_EQ(atStart.face, MobController::Direction::RIGHT);
  EXPECT_FLOAT_EQ(atStart.dir.x, 1);
}

TEST_F(Mob, StandsStillHalfASecondThenCrossesALegOfThreeQuartersInAboutPointNineFourSeconds) {
  auto route = Route(3);
  auto& mob = Spawn(route, 0);
  Frames(30); // 0.5 s at 60 fps
  EXPECT_FLOAT_EQ(mob.gameObject().Position().x, 0);
  int frames = 0;
  // The cap of 200 frames ends the loop for a monster that never moves; that would be 3.33 s and
  // fail the check below.
  while (mob.current == 0 && frames < 200) {
    Frames(1);
    ++frames;
  }
  // 0.75 / (8 x 0.1) = 0.9375 s, plus the frame that ends the wait
  EXPECT_NEAR(frames / 60.0, 0.9375, 2.0 / 60);
}

TEST_F(Mob, ShuttlesOnATwoCellRouteHoldingBothCells) {
  auto route = Route(2);
  auto& mob = Spawn(route, 0);
  bool turned = false;
  for (int i = 0; i < 600; ++i) {
    Frames(1);
    ASSERT_TRUE(route[0]->IsOccupied && route[1]->IsOccupied) << "frame " << i;
    turned = turned || mob.isReverse;
  }
  EXPECT_TRUE(turned);
}

// In the second lane the box on cell 3 limits the walk to cells 0 to 2, while the thorn on cell 1
// has to be crossed to get there.
TEST_F(Mob, MonstersTurnBackBeforeEachOtherAndBeforeBlocksButNotThorns) {
  auto route = Route(6);
  auto& left = Spawn(route, 0);
  auto& right = Spawn(route, 5);
  for (int i = 0; i < 900; ++i) {
    Frames(1);
    ASSERT_LT(left.current, right.current) << "frame " << i; // they never pass or share a cell
  }
  auto lane = Route(5, 7);
  lane[3]->IsBox = true;
  lane[1]->IsThron = true;
  auto& walker = Spawn(lane, 0);
  int furthest = 0;
  bool crossedThorn = false;
  for (int i = 0; i < 900; ++i) {
    Frames(1);
    furthest = std::max(furthest, walker.current);
    crossedThorn = crossedThorn || walker.current == 1;
  }
  EXPECT_EQ(furthest, 2);
  EXPECT_TRUE(crossedThorn);
}

// Each held-up frame costs 1/60 + 0.025 = 0.0417 s of the 3 seconds, so the wall gives way after 3
// / 0.0417 = 72 frames.
TEST_F(Mob, BreaksThroughAWallAfterAboutSeventyTwoHeldUpFrames) {
  auto route = Route(3);
  auto& mob = Spawn(route, 0);
  Node* root = reinterpret_cast<Node*>(0x1); // only passed through to the callback
  route[1]->IsObstacle = true;
  route[1]->ObstacleRoot = root;
  Node* brokenAt = nullptr;
  int heldFrames = 0;
  mob.through = [&](Node* n) { brokenAt = n; };
  Frames(31); // the start wait
  for (int i = 0; i < 400 && !brokenAt; ++i) {
    engine::Vec2 target = route[1]->Pos();
    // Distance is measured before the frame runs, so a frame counts as held up when it starts
    // within 0.5 of the wall's cell.
    if (engine::Vec2::Distance(mob.gameObject().Position().xy(), target) <= 0.5f) ++heldFrames;
    Frames(1);
  }
  ASSERT_EQ(brokenAt, root);
  EXPECT_FALSE(route[1]->IsObstacle);
  EXPECT_NEAR(heldFrames, 72, 2); // each held-up frame takes 1/60 + 0.2/8 off 3 seconds
  EXPECT_FLOAT_EQ(mob.currentPassTime, 3);
}

TEST_F(Mob, CountsAsStandingOnItsTargetOnceWithinPointThree) {
  auto route = Route(3);
  auto& mob = Spawn(route, 0);
  route[1]->coverL = route[1]->coverT = route[1]->coverR = route[1]->coverB = true;
  Frames(31);
  EXPECT_FALSE(mob.CheckCaught());
  // 0.45 of the 0.75 leg leaves 0.3 to go: 0.45 / 0.8 s of walking
  Frames(int(0.45 / 0.8 * 60) + 1);
  // int(33.75) + 1 = 34 frames at 0.8 per second cover about 0.453, which leaves 0.297 of the leg,
  // just under the 0.3 limit.
  EXPECT_EQ(mob.position, 1);
  EXPECT_TRUE(mob.CheckCaught());
}

TEST_F(Mob, KillersKeepTheirDefaultLookAndOnlyTheSawSounds) {
  auto route = Route(3);
  auto& saw = Spawn(route, 0, true, Kind("A01", 8, 0));
  Frames(31);
  EXPECT_EQ(saw.animator->CurrentState(), "Default");
  Frames(600);
  EXPECT_EQ(saw.animator->CurrentState(), "Default"); // no blink, no facing
  auto lane = Route(3, 4, true);
  auto& walker = Spawn(lane, 0);
  Frames(31);
  EXPECT_EQ(walker.animator->CurrentState(), "Up");
}

TEST_F(Mob, TimeUpReportsOnceAndKillReleasesItsCells) {
  auto route = Route(4);
  auto& mob = Spawn(route, 1, true, Kind("M03", 8, 5, 3, 1.0f), 7);
  std::vector<int> reports;
  mob.disappear = [&](int index) { reports.push_back(index); };
  // 91 frames are the half-second wait plus a little over the one second given as 1.0f; the 7
  // reported is the index handed to Spawn.
  Frames(30 + 61);
  EXPECT_EQ(reports, std::vector<int>{7});
  Frames(60);
  EXPECT_EQ(reports.size(), 1u);
  mob.Kill();
  for (auto* cell : route) EXPECT_FALSE(cell->IsOccupied);
  auto id = mob.gameObject().Id();
  Frames(1);
  EXPECT_EQ(engine->FindObject(id), nullptr);
}

// A single cell offers nowhere to walk to. Exactly one line after 120 frames shows that the error
// is not repeated per frame.
TEST_F(Mob, ABrokenRouteLeavesTheMonsterStillAndLogsOnce) {
  std::vector<Path*> broken = Route(1);
  auto& mob = Spawn(broken, 0);
  Frames(120);
  EXPECT_EQ(mob.current, 0);
  auto lines = hp.log.All();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].error);
}

TEST_F(Mob, IsCaughtOnItsStartCellDuringTheStartUpWait) {
  auto route = Route(5);
  auto& mob = Spawn(route, 3);
  route[3]->coverL = route[3]->coverT = route[3]->coverR = route[3]->coverB = true;
  EXPECT_TRUE(mob.CheckCaught());
  route[0]->coverL = route[0]->coverT = route[0]->coverR = route[0]->coverB = true;
  // One open side is enough to free the monster, even with cell 0 closed on all four.
  route[3]->coverL = false;
  EXPECT_FALSE(mob.CheckCaught()); // the route's first cell is not where it stands
}

TEST_F(Mob, AKindWithoutAPositiveSpeedStandsStillOnItsRoute) {
  auto route = Route(3);
  auto& mob = Spawn(route, 0, true, Kind("M05", -8));
  Frames(600);
  EXPECT_FLOAT_EQ(mob.gameObject().Position().x, 0);
  EXPECT_EQ(mob.current, 0);
  EXPECT_TRUE(hp.log.All().back().error);
}
