/*
 * Writes the board and the line drawn across it as JSON, under the keys "board" and "line".
 * WriteBoard looks up both components among the engine's objects, then passes each to a helper
 * that returns a finished value. The two keys are independent: a component that isn't found leaves
 * its key unwritten. The map is looked up first because its size also limits how far the line is
 * followed.
 */
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

namespace {

// The first match in the order of Objects() wins; null when no object carries a T.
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
      nlohmann::json d = {{"gridX", node.gridX}, {"gridY", node.gridY}, {"x", pos.x}, {"y", pos.y}};
      // Without a camera the screen position is written as null, so each dot has the same keys
      // either way.
      if (camera) {
        engine::Vec2 screen = camera->WorldToScreenPoint(engine::Vec3(pos, 0));
        d["sx"] = screen.x;
        d["sy"] = screen.y;
      } else {
        d["sx"] = nullptr;
        d["sy"] = nullptr;
      }
      d["first"] = node.first;
      d["isDot"] = node.isDot;
      d["isLight"] = node.isLight;
      dots.push_back(std::move(d));
    }
  return dots;
}

// Only cells with something on them: a full board would drown the interesting ones.
nlohmann::json WriteCells(DotMap& map) {
  nlohmann::json cells = nlohmann::json::array();
  for (auto& column : map.paths)
    for (auto& cell : column) {
      // IsCaugh() is written below but isn't tested here, so it doesn't bring a cell in by itself.
      if (!(cell.IsOccupied || cell.IsObstacle || cell.IsBox || cell.IsThron || cell.coverL || cell.coverT ||
            cell.coverR || cell.coverB))
        continue;
      engine::Vec2 pos = cell.Pos();
      nlohmann::json c = {{"gridX", cell.gridX},
                          {"gridY", cell.gridY},
                          {"x", pos.x},
                          {"y", pos.y},
                          {"IsOccupied", cell.IsOccupied},
                          {"IsObstacle", cell.IsObstacle},
                          {"IsBox", cell.IsBox},
                          {"IsThron", cell.IsThron},
                          {"coverL", cell.coverL},
                          {"coverT", cell.coverT},
                          {"coverR", cell.coverR},
                          {"coverB", cell.coverB},
                          {"IsCaugh", cell.IsCaugh()}};
      // The root is given by its grid position, as a pair such as [2, 3], which can be matched
      // against the gridX and gridY of the entries.
      if (cell.ObstacleRoot)
        c["ObstacleRoot"] = {cell.ObstacleRoot->gridX, cell.ObstacleRoot->gridY};
      else
        c["ObstacleRoot"] = nullptr;
      cells.push_back(std::move(c));
    }
  return cells;
}

nlohmann::json WriteLine(Dotline& line, std::size_t maxDots) {
  nlohmann::json dots = nlohmann::json::array();
  // The chain never repeats a dot; the bound only keeps a broken chain from hanging the snapshot.
  std::size_t count = 0;
  // The test is <=, so one dot more than maxDots can be written: on a 5 by 6 board a looping chain
  // stops after 31 entries, and a list longer than 30 gives it away.
  for (Node* n = line.root; n && count <= maxDots; n = n->to, ++count) dots.push_back({n->gridX, n->gridY});
  nlohmann::json points = nlohmann::json::array();
  if (line.line)
    for (auto& p : line.line->points) points.push_back({p.x, p.y});
  return {{"step", line.step}, {"dots", std::move(dots)}, {"points", std::move(points)}};
}

} // namespace

void WriteBoard(nlohmann::json& out, engine::Engine& engine) {
  DotMap* map = FindComponent<DotMap>(engine);
  if (map) {
    out["board"] = {{"col", map->col},
                    {"row", map->row},
                    {"width", map->width},
                    {"height", map->height},
                    {"PathCol", map->PathCol},
                    {"PathRow", map->PathRow},
                    {"dots", WriteDots(*map, engine.MainCamera())},
                    {"cells", WriteCells(*map)}};
  }
  if (auto* line = FindComponent<Dotline>(engine)) {
    // Each factor is widened before the multiplication, so the product is formed in size_t.
    // Without a map there is no board size to go by, and a fixed limit still ends the walk.
    std::size_t maxDots = map ? std::size_t(map->col) * std::size_t(map->row) : 10000;
    out["line"] = WriteLine(*line, maxDots);
  }
}

} // namespace pondle::snapshot
