#pragma once
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/SpriteRenderer.h"

namespace pondle {

class DotMap;
class Node;

// One cell of the path grid. Its kind follows from the parity of its coordinates: odd-odd cells sit on
// an inner dot and are void; the others are edge cells (one odd coordinate) or square cells (both even).
// Cells are owned by the board and never replaced, so holding a pointer to one is safe for the scene.
class Path {
public:
  // A dot cell: void for ever, no position.
  Path(int _gridX, int _gridY);
  // A walkable cell at world position `pos`.
  Path(engine::Vec2 pos, int _gridX, int _gridY);

  int gridX = 0;
  int gridY = 0;

private:
  engine::Vec2 _pos;

public:
  bool IsOccupied = false;      // a walking monster holds the cell
  bool IsObstacle = false;      // a segment of the line in progress runs through the cell (a wall)
  Node* ObstacleRoot = nullptr; // the dot that wall segment was drawn from
  bool IsVoid = false;          // dot cell
  bool IsBox = false;           // an obstacle piece stands here: monsters turn back, no segment runs through
  bool IsThron = false;         // an active thorn stands here; written through SetThorn
  // a segment of the line in progress passes left of, above, right of, below the cell
  bool coverL = false;
  bool coverT = false;
  bool coverR = false;
  bool coverB = false;
  engine::Ref<engine::SpriteRenderer> renderer; // optional visual; the board gives no cell one

private:
  engine::Color _original = engine::Color::White();
  DotMap* _board = nullptr;

public:
  engine::Vec2 Pos() const { return _pos; }
  engine::Color Original() const { return _original; }
  void SetOriginal(engine::Color original) { _original = original; }

  // Clears the marks of the line; monsters, obstacle pieces and thorns keep theirs.
  void Reset();
  // Sets IsThron and tells the board that holds the cell, which keeps its free cells in order for placing
  // thorns.
  void SetThorn(bool on);
  // The board that keeps its index of free cells up to date from SetThorn; none for a cell on its own.
  void SetBoard(DotMap* board) { _board = board; }
  // Within 0.4 world units of `point`.
  bool isHit(engine::Vec2 point) const;
  // Covered on all four sides: enclosed by the line.
  bool IsCaugh() const { return coverL && coverT && coverR && coverB; }
  // Black when shown, the original colour otherwise; nothing without a visual.
  void Show(bool isShow);
};

} // namespace pondle
