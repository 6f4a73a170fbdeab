/*
 * Checks the pieces that sit on a cell and mark it: a blocking piece sets IsBox at once, while a
 * thorn sets IsThron only after half a second. SetUp receives the cell and the callbacks, frames
 * drive the thorn's timing, and Kill or Clean ends the piece early.
 */
#include "ActorFixture.h"

using namespace pondle;
using pondle::testing::ActorFixture;

using Hazard = ActorFixture;

namespace {
// The engine owns the object, so the reference is good only while that object lives.
ObjectController& MakeObject(engine::Engine& engine) {
  auto& o = engine.Instantiate([](engine::GameObject& g) { g.AddComponent<ObjectController>(); });
  return *o.GetComponent<ObjectController>();
}
} // namespace

TEST_F(Hazard, ObstaclePieceBlocksItsCellUntilKilled) {
  auto cells_ = Route(2);
  auto& block = MakeObject(*engine);
  block.SetUp(cells_[1], Body(), "obstacle/Ob02");
  EXPECT_TRUE(cells_[1]->IsBox);
  EXPECT_FLOAT_EQ(block.gameObject().Position().z, 0.1f);
  block.Kill();
  EXPECT_FALSE(cells_[1]->IsBox);
}

TEST_F(Hazard, ThornShowsHalfASecondThenIsActiveForItsTimeThenReportsItself) {
  DataManager::GetInstance().config.thorn_appear = 2.0f;
  auto cells_ = Route(2);
  auto& thorn = MakeObject(*engine);
  std::vector<Path*> reports;
  thorn.SetUp(cells_[0], Body(), "obstacle/Ob01", nullptr, [&](Path* p) { reports.push_back(p); });
  Frames(29);
  EXPECT_FALSE(cells_[0]->IsThron);
  Frames(2);
  EXPECT_TRUE(cells_[0]->IsThron);
  // This reaches frame 149, one short of 0.5 s + 2 s = 150 frames; the next 4 frames pass the end
  // with a small margin for rounding.
  Frames(118);
  EXPECT_TRUE(reports.empty());
  Frames(4);
  EXPECT_EQ(reports, std::vector<Path*>{cells_[0]});
  EXPECT_FALSE(cells_[0]->IsThron);
}

TEST_F(Hazard, ThornTurningActiveOnAWallCutsTheLineAtTheWallsRoot) {
  DataManager::GetInstance().config.thorn_appear = 0; // stays for good
  auto cells_ = Route(2);
  cells_[1]->IsObstacle = true;
  Node* root = reinterpret_cast<Node*>(0x2);
  cells_[1]->ObstacleRoot = root;
  std::vector<Node*> cuts;
  auto& thorn = MakeObject(*engine);
  thorn.SetUp(
      cells_[1], Body(), "obstacle/Ob01", [&](Node* n) { cuts.push_back(n); }, nullptr);
  Frames(31);
  EXPECT_EQ(cuts, std::vector<Node*>{root});
  // A hundred seconds with the thorn still on the wall must not cut the line a second time.
  Frames(6000);
  EXPECT_TRUE(cells_[1]->IsThron); // never leaves by itself
  EXPECT_EQ(cuts.size(), 1u);
}

TEST_F(Hazard, CleanBeforeActiveLeavesNoMarkAndNoReport) {
  DataManager::GetInstance().config.thorn_appear = 5;
  auto cells_ = Route(2);
  bool reported = false;
  auto& thorn = MakeObject(*engine);
  thorn.SetUp(cells_[0], Body(), "obstacle/Ob01", nullptr, [&](Path*) { reported = true; });
  // Frame 10 is inside the half second, and the 60 frames after Clean run well past the moment the
  // mark would be set.
  Frames(10);
  thorn.Clean();
  Frames(60);
  EXPECT_FALSE(cells_[0]->IsThron);
  EXPECT_FALSE(reported);
}
