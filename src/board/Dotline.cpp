#include "board/Dotline.h"
#include "board/Path.h"
#include "engine/GameObject.h"
#include "services/SoundController.h"
#include <vector>

namespace pondle {

namespace {

void PlayDot() {
  if (auto* sound = SoundController::Instance) sound->PlaySFX(SoundController::SFX::DOT);
}

} // namespace

void Dotline::Awake() {
  line = gameObject().GetComponent<engine::LineRenderer>();
  step = 0;
}

void Dotline::StartDraw(engine::Vec2 pos) {
  if (root || !dotMap) return;
  root = dotMap->FindHit(pos);
  if (!root) return;
  root->first = true;
  root->isDot = true;
  current = root;
  if (line) {
    line->SetPositionCount(2);
    line->SetPosition(0, engine::Vec3(root->getPos(), 0));
    line->SetPosition(1, engine::Vec3(root->getPos(), 0));
  }
}

void Dotline::SetLoose(engine::Vec2 pos) {
  if (line && line->PositionCount() > 0) line->SetPosition(line->PositionCount() - 1, engine::Vec3(pos, 0));
}

Dotline::DotStatus Dotline::DrawMove(engine::Vec2 pos, int& stepRemaining) {
  if (!current) {
    stepRemaining = step;
    return DotStatus::CANCEL;
  }

  Node* candidate = nullptr;
  Path* cell = nullptr;
  if (current->getDistance(pos) >= 2.0f) {
    // A fast swipe: follow the pointer's direction however far it went over the board. A finger slid off
    // the board is not swiping: following it would draw, one dot a frame, a line it never went near.
    if (!dotMap || dotMap->WithinReach(pos)) candidate = current->FindNearestNeighbours(pos, cell);
  } else {
    auto& neighbours = current->myNeighbours;
    auto& crossed = current->obstacleNeighbours;
    for (std::size_t k = 0; k < neighbours.size(); ++k) {
      Path* c = k < crossed.size() ? crossed[k] : nullptr;
      if ((!c || !c->IsBox) && neighbours[k]->isHit(pos)) {
        candidate = neighbours[k];
        cell = c;
      }
    }
  }

  if (candidate) {
    if (cell && cell->IsThron) return DotStatus::THORN;
    if (candidate->isLight) return DotStatus::SHOCKED;
    PlayDot();
    if (!candidate->first) {
      ++step;
      candidate->isDot = true;
      if (line) {
        SetLoose(candidate->getPos());
        line->points.emplace_back(pos, 0.0f);
      }
      if (dotMap) dotMap->ConnectPath(*current, *candidate);
      current->to = candidate;
      candidate->pre = current;
      current = candidate;
      stepRemaining = step;
      return DotStatus::CANCEL;
    }
    if (step >= 2) {
      ++step;
      candidate->first = false;
      if (dotMap) dotMap->ConnectPath(*current, *candidate);
      int given = 0;
      DotStatus result = DotStatus::FAILED;
      if (caughMonster) result = caughMonster(step, given) > 0 ? DotStatus::CAUGHT : DotStatus::FAILED;
      step = engine::SaturatedInt(std::int64_t(step) - given);
      stepRemaining = step;
      if (dotMap) dotMap->ShowPaths();
      resetDraw();
      return result;
    }
  }

  SetLoose(pos);
  stepRemaining = step;
  return DotStatus::CANCEL;
}

void Dotline::resetDraw() {
  step = 0;
  if (line) line->SetPositionCount(0);
  if (root) root->ResetNext();
  if (dotMap) dotMap->ResetMap();
  root = nullptr;
  current = nullptr;
}

int Dotline::breakNode(Node* node) {
  // Only a dot of the line that has a successor can be cut; anything else would count dots that never
  // cost a step.
  if (!node || !root || !node->isDot || !node->to) return 0;
  root = node->to;
  root->first = true;
  int removed = node->ResetRoot();
  // The new first dot must not reach back into the removed part, or a second cut would count it again.
  root->pre = nullptr;
  step -= removed;

  std::vector<engine::Vec3> list;
  if (dotMap) {
    dotMap->ResetMap();
    root->DrawUntilEnd(*dotMap, list);
  }
  if (line) {
    engine::Vec3 loose = line->PositionCount() > 0 ? line->points.back() : engine::Vec3(root->getPos(), 0);
    line->points = list;
    line->points.push_back(loose);
  }
  return removed;
}

void Dotline::ChangeColor(engine::Color color) {
  if (line) {
    line->startColor = color;
    line->endColor = color;
  }
}

} // namespace pondle
