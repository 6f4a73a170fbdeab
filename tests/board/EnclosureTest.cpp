#include "BoardFixture.h"
#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace pondle;
using pondle::testing::BoardFixture;

namespace {

struct Segment {
  engine::Vec2 a, b;
};

// The covers a cell should carry, worked out from world positions alone: a segment passes above or below
// a cell when it spans the cell's x, and left or right of it when it spans the cell's y.
struct Expected {
  bool L = false, T = false, R = false, B = false, wall = false;
};

Expected Oracle(const Path& cell, const std::vector<Segment>& segments) {
  constexpr double eps = 1e-3;
  Expected e;
  double cx = cell.Pos().x, cy = cell.Pos().y;
  for (auto& s : segments) {
    double ax = s.a.x, ay = s.a.y, bx = s.b.x, by = s.b.y;
    if (std::abs(ax - bx) > eps && cx >= std::min(ax, bx) - eps && cx <= std::max(ax, bx) + eps) {
      double sy = ay + (by - ay) * (cx - ax) / (bx - ax);
      if (sy > cy + eps) e.T = true;
      if (sy < cy - eps) e.B = true;
    }
    if (std::abs(ay - by) > eps && cy >= std::min(ay, by) - eps && cy <= std::max(ay, by) + eps) {
      double sx = ax + (bx - ax) * (cy - ay) / (by - ay);
      if (sx > cx + eps) e.R = true;
      if (sx < cx - eps) e.L = true;
    }
    if (std::abs((ax + bx) / 2 - cx) < eps && std::abs((ay + by) / 2 - cy) < eps) e.wall = true;
  }
  return e;
}

} // namespace

// Random closed lines on random boards: a cell counts as enclosed exactly when segments of the line pass
// above and below it in its column and left and right of it in its row.
TEST_F(BoardFixture, RandomClosedLinesEncloseByBands) {
  std::mt19937 gen(20261223);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); };
  int closed = 0, enclosedCells = 0;
  for (int trial = 0; trial < 120; ++trial) {
    float w = std::uniform_real_distribution<float>(0.7f, 1.6f)(gen);
    float h = std::uniform_real_distribution<float>(0.7f, 1.6f)(gen);
    Build(pick(2, 9), pick(2, 9), w, h);
    SCOPED_TRACE("board " + std::to_string(map->col) + " x " + std::to_string(map->row));

    std::vector<Segment> segments;
    line->caughMonster = [&](int burned, int&) {
      EXPECT_EQ(burned, int(segments.size()));
      for (auto& column : map->paths)
        for (auto& cell : column) {
          if (cell.IsVoid) continue;
          Expected e = Oracle(cell, segments);
          SCOPED_TRACE("cell " + std::to_string(cell.gridX) + "," + std::to_string(cell.gridY));
          EXPECT_EQ(cell.coverL, e.L);
          EXPECT_EQ(cell.coverT, e.T);
          EXPECT_EQ(cell.coverR, e.R);
          EXPECT_EQ(cell.coverB, e.B);
          EXPECT_EQ(cell.IsCaugh(), e.L && e.T && e.R && e.B);
          EXPECT_EQ(cell.IsObstacle, e.wall);
          enclosedCells += cell.IsCaugh();
        }
      return 0;
    };

    for (int lines = 0; lines < 4; ++lines) {
      Node* start = &N(pick(0, map->col - 1), pick(0, map->row - 1));
      line->StartDraw(start->getPos());
      ASSERT_EQ(line->root, start);
      segments.clear();
      int remaining = 0;
      for (int guard = 0; guard < 40 && line->root; ++guard) {
        Node* cur = line->current;
        std::vector<Node*> free;
        for (Node* n : cur->myNeighbours)
          if (!n->isDot) free.push_back(n);
        bool canClose = segments.size() >= 2 &&
                        std::find(cur->myNeighbours.begin(), cur->myNeighbours.end(), start) != cur->myNeighbours.end();
        Node* next = nullptr;
        if (canClose && (free.empty() || pick(0, 3) == 0))
          next = start;
        else if (!free.empty())
          next = free[std::size_t(pick(0, int(free.size()) - 1))];
        if (!next) break;
        segments.push_back({cur->getPos(), next->getPos()});
        auto status = line->DrawMove(next->getPos(), remaining);
        if (next == start) {
          EXPECT_EQ(status, Dotline::DotStatus::FAILED);
          EXPECT_EQ(remaining, int(segments.size()));
          ++closed;
        } else {
          ASSERT_EQ(line->current, next);
        }
      }
      line->resetDraw();
    }
  }
  // The walk must actually produce closed lines that hold something.
  EXPECT_GT(closed, 100);
  EXPECT_GT(enclosedCells, 100);
}
