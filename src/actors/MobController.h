#pragma once
#include "engine/AnimationSet.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Math.h"
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pondle::engine {
class Animator;
class SpriteRenderer;
} // namespace pondle::engine

namespace pondle {

class Path;
class Node;
struct MonsterConfigModel;

// A monster walking back and forth along one route of path cells: catchable monsters, killers (saws)
// and the bonus monster alike. It holds the cell its leg starts from and the cell it walks to, so
// other monsters turn back before it; it is held up by walls of the line and breaks through them.
class MobController : public engine::Component {
public:
  enum class Direction { LEFT = 0, UP = 1, RIGHT = 2, BOTTOM = 3 };
  using BreakThrough = std::function<void(Node* node)>;
  using Disappear = std::function<void(int pathIndex)>;

  // state
  std::vector<Path*> walkingPaths; // the route's cells in walking order, owned by the board
  std::shared_ptr<const MonsterConfigModel> config;
  float currentPassTime = 0; // what is left before the monster breaks through a wall
  bool isReverse = false;    // walking towards lower indices
  engine::Vec2 dir;          // unit direction of the current leg
  int current = 0;           // index of the cell the current leg starts from
  int position = 0;          // index of the cell the monster counts as standing on
  Direction face = Direction::UP;
  BreakThrough through;
  Disappear disappear;
  bool isCaught = false;
  bool isPause = false;
  engine::SpriteRenderer* sprite = nullptr; // of the body made in SetUp
  engine::Animator* animator = nullptr;     // of the body made in SetUp
  float delay = 0.5f;                       // start-up wait
  float duration = 0;                       // time left on the board; 0 is unlimited
  float blinkEye = 0;                       // time to the next blink
  int PathIndex = 0;                        // the route's index in the data manager's list

  // properties of the kind
  float moveSpeed() const; // speed x the data manager's speed factor
  int score() const;
  int step() const;
  float passThroughTime() const;

  // Places the monster on a random cell of its route. `through`, `disappear` and `controller` may be empty.
  void SetUp(std::vector<Path*> walkingPaths, int PathIndex, BreakThrough through, Disappear disappear,
             const engine::Template& monster, std::shared_ptr<const engine::AnimationSet> controller,
             const std::string& type, std::shared_ptr<const MonsterConfigModel> monsterConfig);
  // The cell the monster counts as standing on is enclosed by the line.
  bool CheckCaught() const;
  void Caught();
  // Releases the held cells and removes the monster; no more break-through calls.
  void Kill();
  void Pause() { isPause = true; }
  void UnPause() { isPause = false; }

  void Awake() override;
  void Start() override;
  void Update() override;

private:
  // A route the monster can walk: at least two cells, all of them present.
  bool HasRoute() const;
  int Target() const { return isReverse ? current - 1 : current + 1; }
  void UpdatePath();
  void UpdateDir(const Path& cur, const Path& next);
  void NextPath();
  void ClearCurrentOccupied();
  void ShowFacing();
  void SetDepth(float depth);
};

} // namespace pondle
