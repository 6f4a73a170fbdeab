/*
 * Writes the playing field and the line drawn on it. The DotMap gives the size, every dot and the
 * cells that hold something; the Dotline gives its dots and the points of its drawn line. The two
 * are looked up separately, so either key can appear without the other. The map also bounds the
 * walk along the line's chain.
 */
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Pair;
using text::Put;

namespace {

// Takes the first match in the engine's object order, or null when no object carries the
// component.
template <class T> T* FindComponent(engine::Engine& engine) {
  for (auto* object : engine.Objects())
    if (auto* c = object->GetComponent<T>()) return c;
  return nullptr;
}

nlohmann::json WriteDots(DotMap& map, engine::Camera* camera) {
  nlohmann::json dots = nlohmann::json::array();
  for (auto& column : map.nodes)
    for (auto& node : column) {
      engine::Vec2 pos = node.getPos();
      nlohmann::json d = nlohmann::json::object();
      Put(d, "gridX", node.gridX);
      Put(d, "gridY", node.gridY);
      Put(d, "x", pos.x);
      Put(d, "y", pos.y);
      // Without a camera the screen coordinates are written as null, so each dot has the same keys
      // either way.
      if (camera) {
        engine::Vec2 screen = camera->WorldToScreenPoint(engine::Vec3(pos, 0));
        Put(d, "sx", screen.x);
        Put(d, "sy", screen.y);
      } else {
        Put(d, "sx", nullptr);
        Put(d, "sy", nullptr);
      }
      Put(d, "first", node.first);
      Put(d, "isDot", node.isDot);
      Put(d, "isLight", node.isLight);
      dots.push_back(std::move(d));
    }
  return dots;
}

// Only cells with something on them: a full board would drown the interesting ones.
nlohmann::json WriteCells(DotMap& map) {
  nlohmann::json cells = nlohmann::json::array();
  for (auto& column : map.paths)
    for (auto& cell : column) {
      // One set flag out of these eight is enough: a cell with just coverL is written, one with
      // none is passed over. IsCaugh and ObstacleRoot are reported below but do not decide.
      if (!(cell.IsOccupied || cell.IsObstacle || cell.IsBox || cell.IsThron || cell.coverL || cell.coverT ||
            cell.coverR || cell.coverB))
        continue;
      engine::Vec2 pos = cell.Pos();
      nlohmann::json c = nlohmann::json::object();
      Put(c, "gridX", cell.gridX);
      Put(c, "gridY", cell.gridY);
      Put(c, "x", pos.x);
      Put(c, "y", pos.y);
      Put(c, "IsOccupied", cell.IsOccupied);
      Put(c, "IsObstacle", cell.IsObstacle);
      Put(c, "IsBox", cell.IsBox);
      Put(c, "IsThron", cell.IsThron);
      Put(c, "coverL", cell.coverL);
      Put(c, "coverT", cell.coverT);
      Put(c, "coverR", cell.coverR);
      Put(c, "coverB", cell.coverB);
      Put(c, "IsCaugh", cell.IsCaugh());
      // The root is another cell, so it is named by its grid coordinates; null means the cell has
      // no root.
      Put(c, "ObstacleRoot", cell.ObstacleRoot ? Pair(cell.ObstacleRoot->gridX, cell.ObstacleRoot->gridY) : nullptr);
      cells.push_back(std::move(c));
    }
  return cells;
}

nlohmann::json WriteLine(Dotline& line, std::size_t maxDots) {
  nlohmann::json dots = nlohmann::json::array();
  // The chain never repeats a dot; the bound only keeps a broken chain from hanging the snapshot.
  std::size_t count = 0;
  // The test is count <= maxDots, so a limit of 9 lets at most 10 dots through. A list longer than
  // the limit is therefore a sign of a chain that loops.
  for (Node* n = line.root; n && count <= maxDots; n = n->to, ++count) dots.push_back(Pair(n->gridX, n->gridY));
  nlohmann::json points = nlohmann::json::array();
  // Without a line object "points" stays an empty array.
  if (line.line)
    for (auto& p : line.line->points) points.push_back(Pair(p.x, p.y));
  nlohmann::json out = nlohmann::json::object();
  Put(out, "step", line.step);
  Put(out, "dots", std::move(dots));
  Put(out, "points", std::move(points));
  return out;
}

} // namespace

void WriteBoard(nlohmann::json& out, engine::Engine& engine) {
  DotMap* map = FindComponent<DotMap>(engine);
  if (map) {
    nlohmann::json board = nlohmann::json::object();
    Put(board, "col", map->col);
    Put(board, "row", map->row);
    Put(board, "width", map->width);
    Put(board, "height", map->height);
    Put(board, "PathCol", map->PathCol);
    Put(board, "PathRow", map->PathRow);
    Put(board, "dots", WriteDots(*map, engine.MainCamera()));
    Put(board, "cells", WriteCells(*map));
    Put(out, "board", std::move(board));
  }
  if (auto* line = FindComponent<Dotline>(engine)) {
    // Each factor is widened before the multiplication, so the product is not computed in a
    // narrower type. With no map to measure, a fixed bound ends the walk.
    std::size_t maxDots = map ? std::size_t(map->col) * std::size_t(map->row) : 10000;
    Put(out, "line", WriteLine(*line, maxDots));
  }
}

} // namespace pondle::snapshot
