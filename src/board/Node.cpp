/*
 * Keeps one dot's look, its links in the line and its distance tests. The line is doubly linked
 * through `pre` and `to`: drawing walks it forwards, while the two resets unlink dots in one
 * direction and count them. The hit tests read `isDot` and `first`, so a reset also makes a dot
 * selectable again.
 */
#include "board/Node.h"
#include "board/DotMap.h"
#include "board/Path.h"

namespace pondle {

Node::Node(engine::GameObject& _gameObject, int _gridX, int _gridY)
    : gridX(_gridX), gridY(_gridY), gameObject(&_gameObject) {
  dot = _gameObject.GetComponentInChildren<engine::SpriteRenderer>(true);
  animator = _gameObject.GetComponentInChildren<engine::Animator>(true);
  if (dot) original = dot->sprite;
}

void Node::TurnLight(const std::string& sprite, std::shared_ptr<const engine::AnimationSet> thunder) {
  if (dot) dot->sprite = sprite;
  if (animator) animator->SetAnimationSet(std::move(thunder));
  isLight = true;
}

void Node::ResetLight() {
  if (!isLight) return;
  isLight = false;
  if (animator) animator->SetAnimationSet(nullptr);
  if (dot) dot->sprite = original;
}

void Node::ChangeColor(engine::Color color) {
  if (dot) dot->color = color;
}

// Needs `to` links that end in null. Three linked dots append three points to `list` but connect
// two segments.
void Node::DrawUntilEnd(DotMap& dotMap, std::vector<engine::Vec3>& list) {
  // Walks forward without recursion: a chain may be as long as the board has dots.
  for (Node* n = this; n; n = n->to) {
    list.emplace_back(n->getPos(), 0.0f);
    if (n->to) dotMap.ConnectPath(*n, *n->to);
  }
}

int Node::ResetRoot() {
  int count = 0;
  for (Node* n = this; n;) {
    // Read before the links are cleared, or the walk would stop after one dot.
    Node* before = n->pre;
    n->first = false;
    n->isDot = false;
    n->pre = nullptr;
    n->to = nullptr;
    ++count;
    n = before;
  }
  return count;
}

int Node::ResetNext() {
  int count = 0;
  for (Node* n = this; n;) {
    Node* after = n->to;
    n->first = false;
    n->isDot = false;
    n->pre = nullptr;
    n->to = nullptr;
    ++count;
    n = after;
  }
  return count;
}

engine::Vec2 Node::getPos() const { return gameObject->Position().xy(); }

float Node::getDistance(engine::Vec2 pos) const { return (getPos() - pos).Length(); }

bool Node::isHit(engine::Vec2 point) const {
  // The root can still be hit, which lets the line close on it.
  if (isDot && !first) return false;
  return getDistance(point) <= 0.6f;
}

Node* Node::FindNearestNeighbours(engine::Vec2 point, Path*& path) const {
  path = nullptr;
  Node* best = nullptr;
  float bestDistance = 0;
  for (std::size_t k = 0; k < myNeighbours.size(); ++k) {
    Node* n = myNeighbours[k];
    Path* cell = k < obstacleNeighbours.size() ? obstacleNeighbours[k] : nullptr;
    float d = n->getDistance(point);
    // With distances 0.9, 0.4 and 0.4 and a box before the second neighbour, the third wins and
    // `path` becomes its cell.
    if ((!best || d < bestDistance) && (!n->isDot || n->first) && (!cell || !cell->IsBox)) {
      best = n;
      path = cell;
      bestDistance = d;
    }
  }
  return best;
}

Node* Node::isHitNeighbours(engine::Vec2 point) const {
  for (Node* n : myNeighbours)
    if (n->isHit(point)) return n;
  return nullptr;
}

} // namespace pondle
