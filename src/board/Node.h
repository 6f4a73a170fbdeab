#pragma once
#include "engine/AnimationSet.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/SpriteRenderer.h"
#include <memory>
#include <string>
#include <vector>

namespace pondle {

class DotMap;
class Path;

// One dot of the board. The board makes one per dot and owns it for the whole scene; the line links
// the dots of its chain through `pre` and `to`.
class Node {
public:
  // Finds the dot's sprite renderer and animator in `_gameObject` or its children (inactive ones too).
  Node(engine::GameObject& _gameObject, int _gridX, int _gridY);

  bool first = false; // root of the line in progress
  bool isDot = false; // belongs to the line in progress
  int gridX = 0;
  int gridY = 0;
  engine::GameObject* gameObject = nullptr; // the copy of the dot template; its position is the dot's
  engine::SpriteRenderer* dot = nullptr;    // none when the template has no sprite renderer
  engine::Animator* animator = nullptr;     // none when the template has no animator
  std::string original;                     // the sprite of `dot` when the node was made
  std::vector<Node*> myNeighbours;          // neighbouring dots in the board's fixed order
  std::vector<Path*> obstacleNeighbours;    // parallel: the cell a segment to that neighbour crosses, or none
  Node* pre = nullptr;                      // previous dot of the line
  Node* to = nullptr;                       // next dot of the line
  bool isLight = false;                     // electrified

  // look
  void TurnLight(const std::string& sprite, std::shared_ptr<const engine::AnimationSet> thunder);
  void ResetLight(); // only when electrified: own sprite back, no animation set
  void ChangeColor(engine::Color color);

  // chain
  // Appends this dot's position and those of the dots after it, marking each segment on the board.
  void DrawUntilEnd(DotMap& dotMap, std::vector<engine::Vec3>& list);
  int ResetRoot(); // clears this dot and every dot before it; how many were cleared
  int ResetNext(); // clears this dot and every dot after it; how many were cleared

  // geometry
  engine::Vec2 getPos() const;
  float getDistance(engine::Vec2 pos) const;
  // Within 0.6 of `point`, unless this is an inner dot of the line in progress.
  bool isHit(engine::Vec2 point) const;
  // The neighbour nearest to `point` that the line may go to (not behind an obstacle piece, not an inner
  // dot of the line); ties keep the earlier one. `path` receives the cell the segment would cross.
  Node* FindNearestNeighbours(engine::Vec2 point, Path*& path) const;
  // The first neighbour, in list order, that `point` hits.
  Node* isHitNeighbours(engine::Vec2 point) const;
};

} // namespace pondle
