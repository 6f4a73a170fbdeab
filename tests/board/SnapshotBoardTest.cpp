/*
 * Draws a three-dot line on a 5 x 6 board, has the snapshot writer turn board and line into JSON,
 * and compares that JSON with the live objects the fixture still holds. The camera has to exist
 * before the write, since dots are also given in screen coordinates.
 */
#include "BoardFixture.h"
#include "engine/Camera.h"
#include "snapshot/Snapshot.h"

using namespace pondle;
using pondle::testing::BoardFixture;

TEST_F(BoardFixture, SnapshotWritesTheBoardAndTheLineFromTheirFields) {
  engine.SetScreen({720, 1280}, 1);
  auto& camera = engine.CreateObject("camera").AddComponent<engine::Camera>();
  Build(5, 6, 1.2f, 1.0f);
  Draw({{1, 1}, {2, 1}, {2, 2}});

  nlohmann::json out;
  snapshot::WriteBoard(out, engine);
  auto& board = out.at("board");
  EXPECT_EQ(board.at("col"), 5);
  EXPECT_EQ(board.at("row"), 6);
  EXPECT_EQ(board.at("PathCol"), 7);
  EXPECT_EQ(board.at("PathRow"), 9);
  EXPECT_FLOAT_EQ(board.at("width").get<float>(), 1.2f);
  ASSERT_EQ(board.at("dots").size(), 30u);
  // The flat index is x * rows + y, so dot (1, 1) on a board of 6 rows is entry 7.
  auto& dot = board.at("dots")[1 * 6 + 1]; // column-major: dot (1, 1)
  EXPECT_EQ(dot.at("gridX"), 1);
  EXPECT_EQ(dot.at("gridY"), 1);
  engine::Vec2 screen = camera.WorldToScreenPoint(engine::Vec3(At(1, 1), 0));
  EXPECT_FLOAT_EQ(dot.at("sx").get<float>(), screen.x);
  EXPECT_FLOAT_EQ(dot.at("sy").get<float>(), screen.y);
  EXPECT_EQ(dot.at("first"), true);
  EXPECT_EQ(dot.at("isDot"), true);
  EXPECT_EQ(dot.at("isLight"), false);

  bool sawWall = false;
  for (auto& cell : board.at("cells")) {
    Path& p = P(cell.at("gridX"), cell.at("gridY"));
    EXPECT_EQ(cell.at("coverT"), p.coverT);
    EXPECT_EQ(cell.at("IsCaugh"), p.IsCaugh());
    // The segment from dot (1, 1) to dot (2, 1) walls this cell, and ObstacleRoot names the dot
    // the segment started from.
    if (cell.at("gridX") == 2 && cell.at("gridY") == 1) {
      sawWall = true;
      EXPECT_EQ(cell.at("IsObstacle"), true);
      EXPECT_EQ(cell.at("ObstacleRoot"), nlohmann::json::array({1, 1}));
    } else if (!p.IsObstacle) {
      EXPECT_TRUE(cell.at("ObstacleRoot").is_null());
    }
  }
  EXPECT_TRUE(sawWall);
  // Only cells with a wall or at least one cover are written, so the expected count comes from the
  // live grid.
  EXPECT_EQ(board.at("cells").size(), std::size_t([&] {
              int n = 0;
              for (auto& column : map->paths)
                for (auto& c : column) n += c.IsObstacle || c.coverL || c.coverT || c.coverR || c.coverB;
              return n;
            }()));

  auto& l = out.at("line");
  EXPECT_EQ(l.at("step"), 2);
  EXPECT_EQ(l.at("dots"), nlohmann::json::parse("[[1,1],[2,1],[2,2]]"));
  ASSERT_EQ(l.at("points").size(), 4u);
  EXPECT_FLOAT_EQ(l.at("points")[1][0].get<float>(), At(2, 1).x);
}
