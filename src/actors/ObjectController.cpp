/*
 * Ties one object to one board cell and times its life. An obstacle piece marks the cell as a box
 * and leaves both timers at zero, so Update passes it by. A thorn waits out its delay, marks the
 * cell, then counts down its duration until Kill. Clean lifts the mark that belongs to the kind,
 * and Kill adds the report.
 */
#include "actors/ObjectController.h"
#include "board/Path.h"
#include "data/DataManager.h"
#include "engine/Animator.h"
#include "engine/GameObject.h"
#include "engine/SpriteRenderer.h"

namespace pondle {

engine::GameObject& ObjectController::MakeBody(const engine::Template& monster, const std::string& type) {
  // Moved first because the body is created at this position; row 3 gives depth 0.3.
  if (path) gameObject().SetPosition({path->Pos(), float(path->gridY) * 0.1f});
  engine::GameObject& body = engine().Instantiate(monster, &gameObject(), gameObject().Position());
  if (auto* sprite = body.GetComponentInChildren<engine::SpriteRenderer>(true)) sprite->sprite = type;
  return body;
}

void ObjectController::SetUp(Path* path_, const engine::Template& monster, const std::string& type) {
  path = path_;
  MakeBody(monster, type);
  if (path) path->IsBox = true;
  delay = 0;
}

void ObjectController::SetUp(Path* path_, const engine::Template& monster, const std::string& type,
                             BreakThrough through_, ObjectDisappear disappear_) {
  through = std::move(through_);
  path = path_;
  disappear = std::move(disappear_);
  isThorn = true;
  duration = DataManager::GetInstance().config.thorn_appear;
  engine::GameObject& body = MakeBody(monster, type);
  animator = body.GetComponentInChildren<engine::Animator>(true);
  delay = 0.5f;
}

void ObjectController::Update() {
  float dt = engine().DeltaTime();
  if (delay > 0) {
    delay -= dt;
    // A delay that lands exactly on zero counts as run out too, or the thorn would never turn active.
    if (delay <= 0) {
      if (isThorn && path) {
        path->SetThorn(true);
        if (animator) animator->Play("Default");
      }
      delay = 0;
      if (path && path->IsObstacle && through) through(path->ObstacleRoot);
    }
  } else if (duration > 0) {
    // Reached from the frame after the delay ends, so the active time is not shortened by the
    // wait's last frame.
    duration -= dt;
    if (duration <= 0) {
      duration = 0;
      Kill();
    }
  }
}

void ObjectController::Kill() {
  Clean();
  if (disappear) {
    // Emptied before the call, so a repeated Kill, even from inside the callback, does not report
    // twice.
    auto report = std::move(disappear);
    disappear = nullptr;
    report(path);
  }
}

void ObjectController::Clean() {
  if (gameObject().IsDestroyed()) return; // removed already; the cell's marks went with it
  if (isThorn) {
    through = nullptr;
    if (path) path->SetThorn(false);
  } else if (path) {
    path->IsBox = false;
  }
  engine().Destroy(gameObject());
}

} // namespace pondle
