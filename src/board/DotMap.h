#pragma once
#include "board/Node.h"
#include "board/Path.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Sequence.h"
#include "engine/SpriteRenderer.h"
#include <functional>
#include <set>
#include <vector>

namespace pondle {

// The board: the grid of dots the player connects and the finer grid of path cells between and around
// them. Dot (i, j) lies on path coordinates (2i - 1, 2j - 1); both grids are centred on the world origin.
// Built once when the object wakes, from the configured number of columns and rows; serves every level.
class DotMap : public engine::Component {
public:
  using OnMapReady = std::function<void()>;

  OnMapReady onMapReady;                // called once both grids exist; register before the board wakes
  int col = 0;                          // dot columns
  int row = 0;                          // dot rows
  float width = 1.0f;                   // scene value: horizontal distance between neighbouring dots, world units
  float height = 1.0f;                  // scene value: vertical distance between neighbouring dots
  std::vector<std::vector<Node>> nodes; // [gridX][gridY]; sized once, never resized
  std::vector<std::vector<Path>> paths; // [gridX][gridY] of the path grid; sized once, never resized
  engine::Color normalDot = engine::Color::White();      // scene value: dots and line in normal play
  engine::Color bonusDot = engine::Color::Hex(0xFFD54A); // scene value: dots and line in the bonus stage
  engine::Template dotMock;                              // scene value: one dot, with a sprite renderer and an animator
  engine::Template pathMock;                             // scene value; no operation uses it
  int PathCol = 0;
  int PathRow = 0;
  engine::SpriteRenderer* dotRenderer = nullptr; // the sprite renderer of the dot template's prototype

  // Grid lookups that answer none outside the grid (document coordinates are not trusted).
  Node* GetNode(int x, int y);
  Path* GetPath(int x, int y);

  // A random cell that is neither a dot cell nor already a thorn; none when there is no such cell. One draw
  // picks a cell in column-major order; when it is taken, the next free cell after it (wrapping round) is
  // the answer. Found in the ordered index of free cells, so a board nearly full of thorns costs no more.
  Path* GetRandomThorn();
  // Keeps the index of free cells in step with a cell's thorn (called by Path::SetThorn).
  void OnThornChanged(const Path& cell);
  void EnterBonus(); // every dot takes `bonusDot`
  void QuitBonus();  // every dot takes `normalDot`
  // Marks the wall and the covers of the segment from `current` to its neighbour `next`.
  void ConnectPath(Node& current, Node& next);
  void ShowPaths();  // shows every cell covered on all four sides
  void ResetMap();   // clears every wall and cover and hides every cell
  void ResetLight(); // takes the electrification off every dot
  // The first dot, column-major, that `point` hits; none when no dot does.
  Node* FindHit(engine::Vec2 point);
  // `point` lies over the board: at most one dot spacing (width across, height up) outside the outer dots.
  bool WithinReach(engine::Vec2 point) const;

  void Awake() override;

private:
  engine::Sequence GenMap();
  void BuildGrids();
  std::vector<Path*> GetObstacleNeighbours(int x, int y);
  std::vector<Node*> GetNeighbours(int x, int y);
  int CellIndex(const Path& cell) const { return cell.gridX * PathRow + cell.gridY; }
  engine::GameObject* prototype_ = nullptr;
  std::set<int> freeCells_; // column-major indices of the cells that are neither dot cells nor thorns
};

} // namespace pondle
