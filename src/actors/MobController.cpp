/*
 * Walks a monster back and forth along a route of board cells, breaking obstacles in its way,
 * until it is caught, killed or its time runs out. SetUp picks a start cell and direction and must
 * come before the walking; Update then runs the start-up wait, the lifetime, the blinking and the
 * movement, in that order. On arrival NextPath chooses the next step and UpdatePath claims its
 * cells. The monster keeps the cell it leaves and the one it heads for marked as occupied, and
 * Kill releases both. The callbacks given to SetUp report a broken obstacle and the end of the
 * lifetime.
 */
#include "actors/MobController.h"
#include "board/Node.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"
#include "services/SoundController.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace pondle {

namespace {

// Equal within a relative tolerance of one millionth (and exactly equal near zero).
bool Approximately(float a, float b) {
  // The tiny second term matters when both values are zero: the comparison below is strict, and 0
  // < 0 would call them different.
  float tolerance =
      std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)), std::numeric_limits<float>::denorm_min() * 8);
  return std::fabs(b - a) < tolerance;
}

const char* StateOf(MobController::Direction face) {
  switch (face) {
  case MobController::Direction::UP:
    return "Up";
  case MobController::Direction::BOTTOM:
    return "down";
  default:
    return "right"; // left is "right" mirrored
  }
}

} // namespace

// Without a config these four return 0, which gives a monster that stands still, keeps its default
// pose and never blinks.
float MobController::moveSpeed() const { return (config ? config->speed : 0) * DataManager::GetInstance().speedFactor; }
int MobController::score() const { return config ? config->score : 0; }
int MobController::step() const { return config ? config->step_reward : 0; }
float MobController::passThroughTime() const { return config ? config->break_time : 0; }

void MobController::Awake() {
  dir = {0, 0};
  // Half a second in which Update only counts down. It also keeps UpdateDir, called from SetUp,
  // from playing an animation too early.
  delay = 0.5f;
  face = Direction::UP;
}

// Needs the config from SetUp: with a time of 0 the first obstacle would break in the first frame
// at it.
void MobController::Start() { currentPassTime = passThroughTime(); }

// Guards every use of the route as an index: at least two cells, none of them null.
bool MobController::HasRoute() const {
  return walkingPaths.size() >= 2 && std::none_of(walkingPaths.begin(), walkingPaths.end(), [](Path* p) { return !p; });
}

// Lasts only until the next step, since Update sets z again from the cell's row.
void MobController::SetDepth(float depth) {
  engine::Vec3 p = gameObject().Position();
  gameObject().SetPosition({p.x, p.y, depth});
}

void MobController::SetUp(std::vector<Path*> walkingPaths_, int PathIndex_, BreakThrough through_, Disappear disappear_,
                          const engine::Template& monster, std::shared_ptr<const engine::AnimationSet> controller,
                          const std::string& type, std::shared_ptr<const MonsterConfigModel> monsterConfig) {
  walkingPaths = std::move(walkingPaths_);
  through = std::move(through_);
  disappear = std::move(disappear_);
  PathIndex = PathIndex_;
  auto& random = *engine().platform.random;
  int count = int(walkingPaths.size());
  current = random.Range(0, count);
  // The monster stands on its start cell from the first moment: a line closed during the start-up
  // wait must find it there, not on the route's first cell.
  position = current;
  config = std::move(monsterConfig);
  if (config && config->speed <= 0)
    engine().platform.log->Error("Monster kind " + config->id.value_or("") + " has speed " +
                                 std::to_string(config->speed) + "; it stands still");
  if (count > 0 && !HasRoute()) {
    // A route needs two cells inside the board; a broken one leaves the monster standing off the board.
    engine().platform.log->Error("Route " + std::to_string(PathIndex) + " has fewer than 2 cells on the board");
  }
  // At either end only one direction stays on the route: with 5 cells, a start on cell 4 must go
  // back and one on cell 0 must go forward. In between a coin toss decides.
  if (current == count - 1)
    isReverse = true;
  else if (current == 0)
    isReverse = false;
  else
    isReverse = random.Range(0, 2) == 0;

  if (HasRoute()) {
    const Path& start = *walkingPaths[std::size_t(current)];
    gameObject().SetPosition({start.Pos(), float(start.gridY) * 0.11f});
  }
  engine::GameObject& body = engine().Instantiate(monster, &gameObject(), gameObject().Position());
  sprite = body.GetComponentInChildren<engine::SpriteRenderer>(true);
  animator = body.GetComponentInChildren<engine::Animator>(true);
  if (sprite) sprite->sprite = type;
  if (animator && controller) animator->SetAnimationSet(std::move(controller));
  blinkEye = random.Range(2.5f, 4.0f);
  // Comes after the direction is chosen, because the target cell depends on it.
  if (HasRoute()) UpdatePath();
  // 0 means no time limit, as Update counts down only a positive duration.
  duration = config ? config->appear_time : 0;
}

// Snaps the monster onto the current cell, so small errors do not add up from step to step, and
// points it at the next one with a unit vector.
void MobController::UpdatePath() {
  Path& from = *walkingPaths[std::size_t(current)];
  Path& to = *walkingPaths[std::size_t(Target())];
  gameObject().SetPosition({from.Pos(), 0});
  from.IsOccupied = true;
  to.IsOccupied = true;
  UpdateDir(from, to);
  dir = (to.Pos() - from.Pos()).Normalized();
}

void MobController::UpdateDir(const Path& cur, const Path& next) {
  Direction was = face;
  engine::Vec2 a = cur.Pos(), b = next.Pos();
  if (!Approximately(a.x, b.x))
    face = b.x < a.x ? Direction::LEFT : Direction::RIGHT;
  else if (!Approximately(a.y, b.y))
    face = b.y < a.y ? Direction::BOTTOM : Direction::UP;
  // Facing changes made during the start-up wait are only recorded; Update shows the latest one
  // when the wait ends. Kinds that score 0 are never turned.
  if (face != was && delay <= 0 && score() >= 1) ShowFacing();
}

void MobController::ShowFacing() {
  if (sprite) sprite->flipX = face == Direction::LEFT;
  if (animator) animator->Play(StateOf(face));
}

// Looks one cell beyond the target before moving on. With 5 cells, going forward from 2 to 3, it
// checks cell 4: if that is free, cell 2 is released and the walk goes on. If it is occupied, a
// box or past the end, the monster turns round on 3, and cell 2 stays claimed because it is the
// next target. Obstacles do not turn it; Update breaks them.
void MobController::NextPath() {
  int count = int(walkingPaths.size());
  if (!isReverse) {
    if (current + 2 >= count || walkingPaths[std::size_t(current + 2)]->IsOccupied ||
        walkingPaths[std::size_t(current + 2)]->IsBox)
      isReverse = true;
    else
      walkingPaths[std::size_t(current)]->IsOccupied = false;
    current += 1;
  } else {
    if (current - 1 <= 0)
      isReverse = false;
    else if (walkingPaths[std::size_t(current - 2)]->IsOccupied || walkingPaths[std::size_t(current - 2)]->IsBox)
      isReverse = false;
    else
      walkingPaths[std::size_t(current)]->IsOccupied = false;
    current -= 1;
  }
  UpdatePath();
}

// Releases the same two cells that UpdatePath claimed, so it relies on current and isReverse being
// unchanged since then.
void MobController::ClearCurrentOccupied() {
  if (!HasRoute()) return;
  int count = int(walkingPaths.size());
  if (isReverse && current - 1 >= 0) walkingPaths[std::size_t(current - 1)]->IsOccupied = false;
  if (!isReverse && current + 1 < count) walkingPaths[std::size_t(current + 1)]->IsOccupied = false;
  walkingPaths[std::size_t(current)]->IsOccupied = false;
}

bool MobController::CheckCaught() const {
  if (!HasRoute() || position < 0 || position >= int(walkingPaths.size())) return false;
  return walkingPaths[std::size_t(position)]->IsCaugh();
}

void MobController::Caught() {
  isCaught = true;
  Kill();
}

void MobController::Kill() {
  through = nullptr;
  // Releasing them a second time could free a cell that another monster has claimed since.
  if (gameObject().IsDestroyed()) return; // already gone: its cells were released then
  ClearCurrentOccupied();
  engine().Destroy(gameObject());
}

void MobController::Update() {
  if (isPause || isCaught || !HasRoute()) return;
  float dt = engine().DeltaTime();

  if (delay > 0) {
    delay -= dt;
    if (delay >= 0) return;
    delay = 0;
    if (score() == 0) {
      if (animator) animator->Play("Default");
    } else {
      ShowFacing();
    }
    return;
  }

  if (duration > 0) {
    duration -= dt;
    if (duration <= 0) {
      // Set to 0 before the callback, so it is called only once, and the return keeps this frame
      // from touching the monster after it.
      duration = 0;
      if (disappear) disappear(PathIndex);
      return;
    }
  }

  if (score() >= 1) {
    blinkEye -= dt;
    if (blinkEye <= 0) {
      blinkEye = engine().platform.random->Range(2.5f, 4.0f);
      if (animator) animator->SetTrigger("blink");
    }
  }

  Path& target = *walkingPaths[std::size_t(Target())];
  engine::Vec2 here = gameObject().Position().xy();
  float d = engine::Vec2::Distance(here, target.Pos());
  // Within 0.3 units of the target the monster counts as standing there, and CheckCaught asks that
  // cell instead of the one it left.
  position = d <= 0.3f ? Target() : current;

  // A kind without a positive speed stands still (walking backwards would leave the board).
  if (moveSpeed() <= 0) return;
  engine::Vec2 move = dir * (dt * moveSpeed()) * 0.1f;
  // A step that would reach or pass the cell ends exactly on it, through the snap in UpdatePath.
  if (move.Length() >= d) {
    NextPath();
    return;
  }

  engine::Vec3 p = gameObject().Position();
  if (d <= 0.5f && target.IsObstacle) {
    // The speed is positive here because of the return above, so the division is valid. At speed
    // 10 and 0.02 s a frame takes off 0.04, so a break time of 1 lasts about 25 frames spent
    // within range.
    currentPassTime -= dt + 0.2f / moveSpeed();
    if (currentPassTime <= 0) {
      currentPassTime = passThroughTime();
      // Cleared before the callback, so code run from there already finds the cell open.
      target.IsObstacle = false;
      if (config && config->id == "A01" && SoundController::Instance)
        SoundController::Instance->PlaySFX(SoundController::SFX::HIT_SAW);
      if (through) through(target.ObstacleRoot);
      return;
    }
    // Recoil: step back against the facing by the frame's duration in world units.
    switch (face) {
    case Direction::LEFT:
      p.x += dt;
      break;
    case Direction::UP:
      p.y -= dt;
      break;
    case Direction::RIGHT:
      p.x -= dt;
      break;
    case Direction::BOTTOM:
      p.y += dt;
      break;
    }
  } else {
    p.x += move.x;
    p.y += move.y;
  }
  // UpdatePath left z at 0; this restores the depth of the row being left, for example 0.33 for
  // row 3, and keeps it until the next cell is reached.
  p.z = float(walkingPaths[std::size_t(current)]->gridY) * 0.11f;
  gameObject().SetPosition(p);
}

} // namespace pondle
