/*
 * Pins down which cells ConnectPath marks when two neighbouring dots are joined: a wall cell, if
 * the segment has one, and the cover flags it casts over other cells. The flags become short
 * strings keyed by cell, so a whole board compares as one map. The middle of the segment between
 * dots a and b is cell (a.x + b.x - 1, a.y + b.y - 1), and a cell with two odd coordinates is a
 * dot cell. Closed shapes are read inside the line's callback, while their marks still stand.
 */
#include "BoardFixture.h"
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace pondle;
using pondle::testing::BoardFixture;

namespace {

using Marks = std::map<std::pair<int, int>, std::string>;

// "W" for a wall, then the covers in the order L, T, R, B.
std::string MarksOf(const Path& c) {
  std::string s;
  if (c.IsObstacle) s += 'W';
  if (c.coverL) s += 'L';
  if (c.coverT) s += 'T';
  if (c.coverR) s += 'R';
  if (c.coverB) s += 'B';
  return s;
}

// Leaves unmarked cells out, so comparing with an expected map also catches a mark on a cell the
// test did not list.
Marks BoardMarks(DotMap& map) {
  Marks out;
  for (auto& column : map.paths)
    for (auto& c : column)
      if (auto s = MarksOf(c); !s.empty()) out[{c.gridX, c.gridY}] = s;
  return out;
}

std::set<std::pair<int, int>> Enclosed(DotMap& map) {
  std::set<std::pair<int, int>> out;
  for (auto& column : map.paths)
    for (auto& c : column)
      if (c.IsCaugh()) out.emplace(c.gridX, c.gridY);
  return out;
}

// Appends, so a cell named twice collects both strings; the letters have to arrive in the order
// MarksOf writes them.
void Add(Marks& m, std::initializer_list<std::pair<int, int>> cells, const std::string& s) {
  for (auto& c : cells) m[c] += s;
}

} // namespace

TEST_F(BoardFixture, SingleSegmentsMarkTheirWallAndCoverBands) {
  Build(5, 5);
  struct Case {
    const char* name;
    std::pair<int, int> from, to;
    Marks expected;
  };
  std::vector<Case> cases;

  Marks horizontal;
  Add(horizontal, {{2, 1}}, "W");
  Add(horizontal, {{1, 0}, {2, 0}, {3, 0}}, "T");
  // Column 2 stands alone on rows 3 and 5 because columns 1 and 3 hold dot cells there.
  Add(horizontal, {{1, 2}, {2, 2}, {3, 2}, {2, 3}, {1, 4}, {2, 4}, {3, 4}, {2, 5}, {1, 6}, {2, 6}, {3, 6}}, "B");
  cases.push_back({"inner horizontal", {1, 1}, {2, 1}, horizontal});

  Marks outline;
  // No W is expected: the segment's middle would be cell (0, -1), which is off the grid.
  for (int py = 0; py < 7; ++py) outline[{0, py}] = "B";
  Add(outline, {{1, 0}, {1, 2}, {1, 4}, {1, 6}}, "B");
  cases.push_back({"bottom outline", {0, 0}, {1, 0}, outline});

  Marks rising;
  Add(rising, {{2, 2}}, "W");
  Add(rising, {{1, 2}, {2, 3}}, "RB");
  Add(rising, {{2, 1}, {3, 2}}, "LT");
  Add(rising, {{0, 1}, {0, 2}, {0, 3}}, "R");
  Add(rising, {{4, 1}, {4, 2}, {4, 3}, {5, 2}, {6, 1}, {6, 2}, {6, 3}}, "L");
  Add(rising, {{1, 0}, {2, 0}, {3, 0}}, "T");
  Add(rising, {{1, 4}, {2, 4}, {3, 4}, {2, 5}, {1, 6}, {2, 6}, {3, 6}}, "B");
  cases.push_back({"rising diagonal", {1, 1}, {2, 2}, rising});

  Marks corner;
  Add(corner, {{0, 0}}, "W");
  Add(corner, {{0, 1}}, "RB");
  Add(corner, {{1, 0}}, "LT");
  // Skips dot cells, which carry no marks: (3, 0) gets an L, (3, 1) does not.
  for (int px = 2; px < 7; ++px)
    for (int py = 0; py <= 1; ++py)
      if (!(px % 2 && py % 2)) corner[{px, py}] += "L";
  for (int px = 0; px <= 1; ++px)
    for (int py = 2; py < 7; ++py)
      if (!(px % 2 && py % 2)) corner[{px, py}] += "B";
  cases.push_back({"corner diagonal", {0, 0}, {1, 1}, corner});

  Marks falling; // (1, 2) -> (2, 1) crosses the same square as the rising one
  Add(falling, {{2, 2}}, "W");
  Add(falling, {{1, 2}, {2, 1}}, "TR");
  Add(falling, {{2, 3}, {3, 2}}, "LB");
  Add(falling, {{0, 1}, {0, 2}, {0, 3}}, "R");
  Add(falling, {{4, 1}, {4, 2}, {4, 3}, {5, 2}, {6, 1}, {6, 2}, {6, 3}}, "L");
  Add(falling, {{1, 0}, {2, 0}, {3, 0}}, "T");
  Add(falling, {{1, 4}, {2, 4}, {3, 4}, {2, 5}, {1, 6}, {2, 6}, {3, 6}}, "B");
  cases.push_back({"falling diagonal", {1, 2}, {2, 1}, falling});

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Marks add up across calls, so the previous case has to be cleared first.
    map->ResetMap();
    map->ConnectPath(N(c.from.first, c.from.second), N(c.to.first, c.to.second));
    EXPECT_EQ(BoardMarks(*map), c.expected);
    for (auto& [cell, marks] : c.expected)
      if (marks.find('W') != std::string::npos) {
        EXPECT_EQ(P(cell.first, cell.second).ObstacleRoot, &N(c.from.first, c.from.second));
      }
  }
}

TEST_F(BoardFixture, ClosedSquareAndDiamondEncloseExactlyTheirInside) {
  Build(5, 5);
  std::set<std::pair<int, int>> enclosed;
  Marks marks;
  // Takes its snapshot here because closing the line wipes the marks before Draw returns.
  line->caughMonster = [&](int, int&) {
    enclosed = Enclosed(*map);
    marks = BoardMarks(*map);
    return 0;
  };

  Draw({{1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}});
  EXPECT_EQ(enclosed, (std::set<std::pair<int, int>>{{2, 2}}));
  for (auto cell : {std::pair(2, 1), std::pair(3, 2), std::pair(2, 3), std::pair(1, 2)}) {
    ASSERT_EQ(marks[cell].size(), 4u) << cell.first << "," << cell.second; // the wall and three covers
    EXPECT_EQ(marks[cell][0], 'W');
  }

  Draw({{1, 1}, {2, 2}, {3, 1}, {2, 0}, {1, 1}});
  // The diamond surrounds dot (2, 1), whose own cell (3, 1) does not count as enclosed; the four
  // edge cells beside it do.
  EXPECT_EQ(enclosed, (std::set<std::pair<int, int>>{{2, 1}, {3, 0}, {3, 2}, {4, 1}}));
}

TEST_F(BoardFixture, EverySegmentMarksTheSameInBothDirectionsAndNeverADotCell) {
  Build(5, 4);
  for (auto& column : map->nodes)
    for (auto& a : column)
      for (Node* b : a.myNeighbours) {
        map->ResetMap();
        map->ConnectPath(a, *b);
        Marks forward = BoardMarks(*map);
        map->ResetMap();
        map->ConnectPath(*b, a);
        EXPECT_EQ(BoardMarks(*map), forward) << a.gridX << "," << a.gridY << " - " << b->gridX << "," << b->gridY;
        for (auto& col : map->paths)
          for (auto& c : col) {
            if (c.IsVoid) {
              EXPECT_EQ(MarksOf(c), "");
            }
            if (c.IsObstacle) {
              // The reverse direction was drawn last, so the wall belongs to its starting dot b.
              EXPECT_EQ(c.ObstacleRoot, b);
            }
          }
      }
}

TEST_F(BoardFixture, MarksAccumulateAndCrossingDiagonalsHandTheWallToTheLater) {
  Build(5, 5);
  map->ConnectPath(N(1, 1), N(2, 2));
  map->ConnectPath(N(1, 2), N(2, 1));
  EXPECT_EQ(MarksOf(P(2, 2)), "W");
  EXPECT_EQ(P(2, 2).ObstacleRoot, &N(1, 2));
  // The first diagonal gives R and B, the second T and R; flags merge, so the shared R appears
  // once.
  EXPECT_EQ(MarksOf(P(1, 2)), "TRB"); // below one diagonal, above the other
  map->ConnectPath(N(1, 1), N(2, 2));
  EXPECT_EQ(MarksOf(P(1, 2)), "TRB");
}
