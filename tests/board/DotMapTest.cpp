/*
 * Tests the board on its own: the grids built from the configured size, the neighbour and
 * crossed-cell lists kept in the dots, hit testing, the random choice of a free cell, and the
 * operations that reset or recolour the board. A board of c by r dots has 2c - 3 by 2r - 3 cells.
 * The tests call Build and then read nodes and paths directly, except the size test, which creates
 * its own engine per case.
 */
#include "BoardFixture.h"
#include "art/Animations.h"
#include <algorithm>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace pondle;
using pondle::testing::BoardFixture;

namespace {

using Cell = std::optional<std::pair<int, int>>;
constexpr std::nullopt_t none = std::nullopt;

std::vector<std::pair<int, int>> Coords(const std::vector<Node*>& nodes) {
  std::vector<std::pair<int, int>> out;
  for (auto* n : nodes) out.emplace_back(n->gridX, n->gridY);
  return out;
}

// Keeps null entries as none so that positions still line up with myNeighbours; a null means the
// segment crosses no cell.
std::vector<Cell> Coords(const std::vector<Path*>& cells) {
  std::vector<Cell> out;
  for (auto* c : cells) out.push_back(c ? Cell(std::pair(c->gridX, c->gridY)) : none);
  return out;
}

} // namespace

TEST_F(BoardFixture, BuildsCentredGridsOfFourKindsOfCellAndReportsReadyOnce) {
  Build(5, 5, 1.5f, 2.0f);
  EXPECT_EQ(mapReadyCalls, 1);
  // Five dots a side give 2 * 5 - 3 = 7 cells, since the cells lie between the outer dots: four
  // gaps and three inner dots.
  ASSERT_EQ(map->PathCol, 7);
  ASSERT_EQ(map->PathRow, 7);
  int dotCells = 0, squares = 0, edges = 0;
  for (auto& column : map->paths)
    for (auto& cell : column) {
      bool oddX = cell.gridX % 2, oddY = cell.gridY % 2;
      EXPECT_EQ(cell.IsVoid, oddX && oddY);
      if (cell.IsVoid) {
        ++dotCells;
        EXPECT_EQ(cell.Pos(), engine::Vec2());
      } else {
        (oddX || oddY ? edges : squares)++;
        // Every cell sits on its half-step point of the node grid.
        EXPECT_FLOAT_EQ(cell.Pos().x, -3.0f + 0.75f * float(cell.gridX + 1));
        // With spacings 1.5 and 2.0 the first dot is at (-3, -4), so cell (0, 0) lies half a
        // spacing further in on both axes, at (-2.25, -3).
        EXPECT_FLOAT_EQ(cell.Pos().y, -4.0f + 1.0f * float(cell.gridY + 1));
      }
    }
  // The 49 cells split into 3 * 3 dot cells, 4 * 4 squares with two even coordinates, and the 24
  // left over with one odd coordinate.
  EXPECT_EQ(dotCells, 9);
  EXPECT_EQ(squares, 16);
  EXPECT_EQ(edges, 24);

  const float xs[] = {-3, -1.5f, 0, 1.5f, 3};
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      EXPECT_EQ(N(i, j).gridX, i);
      EXPECT_EQ(N(i, j).gridY, j);
      EXPECT_EQ(N(i, j).getPos(), engine::Vec2(xs[i], -4.0f + 2.0f * float(j)));
      EXPECT_EQ(N(i, j).gameObject->Parent(), &map->gameObject());
      ASSERT_NE(N(i, j).dot, nullptr);
      EXPECT_EQ(N(i, j).dot->color, map->normalDot);
      EXPECT_EQ(N(i, j).original, "dot/normal");
    }
  const float pathXs[] = {-2.25f, -1.5f, -0.75f, 0, 0.75f, 1.5f, 2.25f};
  for (int px = 0; px < 7; px += 2) EXPECT_EQ(P(px, 0).Pos().x, pathXs[px]);

  // The board's position does not move the grid.
  engine.Frame(0.02f);
  EXPECT_EQ(engine.SequenceCount(*map), 0u);
  EXPECT_EQ(mapReadyCalls, 1);
}

TEST_F(BoardFixture, NeighboursAndCrossedCellsFollowTheFixedOrderAndOutlineRules) {
  Build(4, 4);
  struct Case {
    int x, y;
    std::vector<std::pair<int, int>> neighbours;
    std::vector<Cell> cells;
  };
  // Neighbours run right, left, up, down, up-left, up-right, down-right, down-left, with those off
  // the board dropped. A segment along the bottom or left outline takes the nearest cell inside:
  // (1, 0) to (2, 0) has its middle at (2, -1) and uses (2, 0). Along the top or right outline the
  // entry is null.
  const Case cases[] = {
      {0, 0, {{1, 0}, {0, 1}, {1, 1}}, {Cell({0, 0}), Cell({0, 0}), Cell({0, 0})}},
      {3, 3, {{2, 3}, {3, 2}, {2, 2}}, {none, none, Cell({4, 4})}},
      {3, 0, {{2, 0}, {3, 1}, {2, 1}}, {Cell({4, 0}), none, Cell({4, 0})}},
      {0, 3, {{1, 3}, {0, 2}, {1, 2}}, {none, Cell({0, 4}), Cell({0, 4})}},
      {1,
       1,
       {{2, 1}, {0, 1}, {1, 2}, {1, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}},
       {Cell({2, 1}), Cell({0, 1}), Cell({1, 2}), Cell({1, 0}), Cell({0, 2}), Cell({2, 2}), Cell({2, 0}),
        Cell({0, 0})}},
      {1,
       0,
       {{2, 0}, {0, 0}, {1, 1}, {0, 1}, {2, 1}},
       {Cell({2, 0}), Cell({0, 0}), Cell({1, 0}), Cell({0, 0}), Cell({2, 0})}},
      {2, 3, {{3, 3}, {1, 3}, {2, 2}, {3, 2}, {1, 2}}, {none, none, Cell({3, 4}), Cell({4, 4}), Cell({2, 4})}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    EXPECT_EQ(Coords(N(c.x, c.y).myNeighbours), c.neighbours);
    EXPECT_EQ(Coords(N(c.x, c.y).obstacleNeighbours), c.cells);
  }
}

TEST_F(BoardFixture, EveryCrossedCellIsTheSegmentsMiddleOrItsOutlineSubstitute) {
  Build(6, 5);
  for (auto& column : map->nodes)
    for (auto& node : column) {
      bool outlineX = node.gridX == 0 || node.gridX == map->col - 1;
      bool outlineY = node.gridY == 0 || node.gridY == map->row - 1;
      std::size_t expected = outlineX && outlineY ? 3 : outlineX || outlineY ? 5 : 8;
      ASSERT_EQ(node.myNeighbours.size(), expected);
      ASSERT_EQ(node.obstacleNeighbours.size(), expected);
      for (std::size_t k = 0; k < expected; ++k) {
        Node& n = *node.myNeighbours[k];
        Path* cell = node.obstacleNeighbours[k];
        bool diagonal = n.gridX != node.gridX && n.gridY != node.gridY;
        // Only straight segments running along the border are exempt; their middle lies off the
        // cell grid, so the list holds a substitute or null.
        bool onOutline = !diagonal && ((n.gridY == node.gridY && outlineY) || (n.gridX == node.gridX && outlineX));
        if (!onOutline) {
          ASSERT_NE(cell, nullptr);
          EXPECT_EQ(cell->gridX, node.gridX + n.gridX - 1);
          EXPECT_EQ(cell->gridY, node.gridY + n.gridY - 1);
          engine::Vec2 mid = (node.getPos() + n.getPos()) * 0.5f;
          EXPECT_NEAR(cell->Pos().x, mid.x, 1e-5);
          EXPECT_NEAR(cell->Pos().y, mid.y, 1e-5);
        }
      }
    }
}

TEST_F(BoardFixture, FindHitTakesTheFirstDotColumnMajorAndSkipsInnerDotsOfTheLine) {
  Build(4, 4);
  engine::Vec2 between = (At(1, 1) + At(2, 1)) * 0.5f; // 0.5 from both
  EXPECT_EQ(map->FindHit(between), &N(1, 1));
  engine::Vec2 above = (At(1, 1) + At(1, 2)) * 0.5f;
  EXPECT_EQ(map->FindHit(above), &N(1, 1));
  // At 0.6 from (2, 2) the point is only 0.4 from (3, 2), yet the earlier column wins: the search
  // takes the first dot in reach, not the nearest.
  EXPECT_EQ(map->FindHit(At(2, 2) + engine::Vec2(0.6f, 0)), &N(2, 2));
  EXPECT_EQ(map->FindHit(At(2, 2) + engine::Vec2(0.45f, 0.45f)), nullptr);
  EXPECT_EQ(map->FindHit({100, 100}), nullptr);

  N(1, 1).isDot = true; // an inner dot of a line
  EXPECT_EQ(map->FindHit(between), &N(2, 1));
  N(1, 1).first = true; // the root stays reachable
  EXPECT_EQ(map->FindHit(between), &N(1, 1));
}

TEST_F(BoardFixture, RandomThornSkipsDotCellsAndThornsAndReportsAFullBoard) {
  Build(4, 3);
  std::set<std::pair<int, int>> seen;
  for (int i = 0; i < 200; ++i) {
    Path* p = map->GetRandomThorn();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->IsVoid);
    seen.emplace(p->gridX, p->gridY);
  }
  EXPECT_GT(seen.size(), 5u);

  for (auto& column : map->paths)
    for (auto& cell : column) cell.SetThorn(!cell.IsVoid);
  EXPECT_EQ(map->GetRandomThorn(), nullptr);

  P(4, 2).SetThorn(false);
  // With one free cell left, whatever number the seed produces has to lead to it.
  for (std::uint32_t seed = 1; seed < 40; ++seed) {
    hp.random.Seed(seed);
    EXPECT_EQ(map->GetRandomThorn(), &P(4, 2));
  }
}

// The ordered index of free cells answers what a walk from the drawn cell finds: the first cell, column-major
// and wrapping round, that is neither a dot cell nor a thorn. Boards of many sizes fill up and empty again as
// a game's would.
TEST_F(BoardFixture, RandomThornIsTheCellAWalkFromTheDrawFinds) {
  std::mt19937 rng(20261224);
  // Reference search in plain steps: k counts column by column, so with 7 rows k = 16 is column 2,
  // row 2. Coming back to the start without a hit means no cell is free. It reads map on each
  // call, because Build points it at a new board.
  auto walk = [&](int start) -> Path* {
    int n = map->PathCol * map->PathRow, k = start;
    do {
      Path& cell = P(k / map->PathRow, k % map->PathRow);
      if (!cell.IsThron && !cell.IsVoid) return &cell;
      k = k + 1 == n ? 0 : k + 1;
    } while (k != start);
    return nullptr;
  };
  for (int board = 0; board < 40; ++board) {
    // The first board has 197 * 197 = 38809 cells; the others have 2 to 15 dots a side, which can
    // go down to a single cell.
    Build(board == 0 ? 100 : 2 + int(rng() % 14), board == 0 ? 100 : 2 + int(rng() % 14));
    int n = map->PathCol * map->PathRow;
    unsigned fill = board == 0 ? 99 : rng() % 101;
    for (auto& column : map->paths)
      for (auto& cell : column)
        if (!cell.IsVoid && rng() % 100 < fill) cell.SetThorn(true);
    int nulls = 0;
    int draws = std::min(3 * n, 400); // the large board: nearly full, a few hundred draws
    for (int draw = 0; draw < draws; ++draw) {
      std::uint32_t seed = rng();
      // Seeding twice with the same value makes the walk start from the number GetRandomThorn
      // drew, which holds as long as that method begins with the same Range(0, n) draw.
      hp.random.Seed(seed);
      Path* got = map->GetRandomThorn();
      hp.random.Seed(seed);
      Path* walked = walk(hp.random.Range(0, n));
      ASSERT_EQ(got, walked) << "board " << board << ", draw " << draw;
      nulls += got == nullptr;
      // Filling the found cell and sometimes freeing a random one changes the board between draws,
      // so the upkeep of the index is tested along with the lookup. Both answers have to be taken
      // before this point.
      if (got) got->SetThorn(true);
      if (rng() % 3 == 0) P(int(rng() % unsigned(map->PathCol)), int(rng() % unsigned(map->PathRow))).SetThorn(false);
    }
    EXPECT_LT(nulls, draws);
  }
}

TEST_F(BoardFixture, BulkOperationsTouchOnlyWhatTheyOwn) {
  Build(4, 4);
  Path& cell = P(2, 2);
  // These three flags do not come from the line, so ResetMap has to keep them while it drops the
  // wall, the covers and the root.
  cell.IsOccupied = cell.IsBox = cell.IsThron = true;
  map->ConnectPath(N(1, 1), N(2, 2));
  ASSERT_TRUE(cell.IsObstacle);
  map->ResetMap();
  EXPECT_TRUE(cell.IsOccupied && cell.IsBox && cell.IsThron);
  for (auto& column : map->paths)
    for (auto& c : column) {
      EXPECT_FALSE(c.IsObstacle || c.coverL || c.coverT || c.coverR || c.coverB);
      EXPECT_EQ(c.ObstacleRoot, nullptr);
    }

  map->EnterBonus();
  EXPECT_EQ(N(3, 0).dot->color, map->bonusDot);
  map->QuitBonus();
  EXPECT_EQ(N(3, 0).dot->color, map->normalDot);

  auto thunder = art::ThunderAnimation();
  N(1, 2).TurnLight("obstacle/Ob02", thunder);
  EXPECT_TRUE(N(1, 2).isLight);
  EXPECT_EQ(N(1, 2).animator->GetAnimationSet(), thunder.get());
  map->ResetLight();
  EXPECT_FALSE(N(1, 2).isLight);
  EXPECT_EQ(N(1, 2).dot->sprite, "dot/normal");
  EXPECT_EQ(N(1, 2).animator->GetAnimationSet(), nullptr);
}

TEST_F(BoardFixture, ShownCellsTurnBlackAndBackWhenTheyHaveAVisual) {
  Build(3, 3);
  auto& visual = engine.CreateObject("cell").AddComponent<engine::SpriteRenderer>();
  Path& cell = P(1, 0);
  // The test supplies the renderer itself. With four covers set the cell counts as enclosed and
  // ShowPaths turns it black; ResetMap clears the covers and brings back the colour given to
  // SetOriginal.
  cell.renderer = &visual;
  cell.SetOriginal(engine::Color::Hex(0x00FF00));
  cell.coverL = cell.coverT = cell.coverR = cell.coverB = true;
  map->ShowPaths();
  EXPECT_EQ(visual.color, engine::Color::Black());
  map->ResetMap();
  EXPECT_EQ(visual.color, engine::Color::Hex(0x00FF00));
}

// A broken document must leave a playable board and one error line.
TEST_F(BoardFixture, TooFewColumnsOrRowsBuildTheSmallestSoundBoard) {
  struct Case {
    int col, row, builtCol, builtRow;
  };
  // The two sizes are corrected separately: -4 x 3 keeps its 3 rows and gets 2 columns, while
  // 100000 columns are cut to 100.
  const Case cases[] = {{1, 5, 2, 5}, {0, 0, 2, 2}, {-4, 3, 2, 3}, {6, 1, 6, 2}, {100000, 3, 100, 3}};
  for (auto& c : cases) {
    // A separate platform per case gives it an empty log, so the count below shows one report even
    // when both sizes are wrong, as in 0 x 0.
    MemoryPlatform platform;
    platform::Platform b = platform.Bundle();
    engine::Engine e{b};
    auto& config = DataManager::GetInstance().config;
    config.column = c.col;
    config.row = c.row;
    DotMap* m = nullptr;
    e.Instantiate([&](engine::GameObject& o) { m = &o.AddComponent<DotMap>(); });
    SCOPED_TRACE(std::to_string(c.col) + " x " + std::to_string(c.row));
    EXPECT_EQ(m->col, c.builtCol);
    EXPECT_EQ(m->row, c.builtRow);
    EXPECT_EQ(m->PathCol, 2 * c.builtCol - 3);
    EXPECT_EQ(m->nodes.size(), std::size_t(c.builtCol));
    auto log = platform.log.All();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].error);
    EXPECT_NE(m->GetRandomThorn(), nullptr);
  }
}

TEST_F(BoardFixture, TheSmallestBoardEnclosesItsOneCell) {
  Build(2, 2);
  ASSERT_EQ(map->PathCol, 1);
  ASSERT_TRUE(hp.log.All().empty());
  int caughtSteps = -1;
  line->caughMonster = [&](int burned, int&) {
    caughtSteps = burned;
    // The lone cell is enclosed by four outline segments, which cover it without placing a wall.
    EXPECT_TRUE(P(0, 0).IsCaugh());
    return 0;
  };
  // The handler returns 0, so a properly closed loop still ends as FAILED.
  EXPECT_EQ(Draw({{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}), Dotline::DotStatus::FAILED);
  EXPECT_EQ(caughtSteps, 4);
}
