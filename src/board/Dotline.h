#pragma once
#include "board/DotMap.h"
#include "board/Node.h"
#include "engine/Component.h"
#include "engine/LineRenderer.h"
#include "engine/Math.h"
#include <functional>

namespace pondle {

// The line the player draws: a chain of neighbouring dots from `root` to `current`, shown by the line
// renderer on its own object (one point per dot and a loose end at the pointer). Each segment marks its
// wall and covers on the board; closing on the first dot asks the capture handler to score it.
class Dotline : public engine::Component {
public:
  // The result of one drag step.
  enum class DotStatus { CANCEL = 0, CAUGHT = 1, FAILED = 2, SHOCKED = 3, THORN = 4 };
  // Capture handler: `burnedStep` segments of the closed line; adds the steps it gives back to `step`;
  // returns the number of monsters caught.
  using CaughMonster = std::function<int(int burnedStep, int& step)>;

  engine::LineRenderer* line = nullptr; // found when the object wakes
  Node* root = nullptr;                 // first dot; none when no line is in progress
  Node* current = nullptr;              // last dot reached
  DotMap* dotMap = nullptr;             // scene value: the board
  int step = 0;                         // segments of the line in progress
  CaughMonster caughMonster;            // skipped when empty

  // Press at world point `pos`: starts a line on the dot under it.
  void StartDraw(engine::Vec2 pos);
  // One drag step to world point `pos`. `stepRemaining` is written except on SHOCKED and THORN.
  // A pointer within reach of a neighbour of the last dot takes it; one 2 or more units away takes the
  // neighbour nearest to it, unless it lies more than a dot spacing outside the outer dots: then only the
  // loose end follows it.
  DotStatus DrawMove(engine::Vec2 pos, int& stepRemaining);
  // Drops the line in progress.
  void resetDraw();
  // Cuts the line at `node` (a dot of the line other than its last): it and every dot before it leave.
  // Returns the number of segments removed; 0 and no change when `node` is not such a dot.
  int breakNode(Node* node);
  Node* getRoot() const { return root; }
  // Start and end colour of the renderer.
  void ChangeColor(engine::Color color);

  void Awake() override;

private:
  void SetLoose(engine::Vec2 pos);
};

} // namespace pondle
