/*
 * Implements the hierarchy and the transforms that depend on it. World position and scale are not
 * stored but computed through the parents on each call, so moving a parent moves its descendants
 * at once. Parent and child links are plain pointers, kept in step by SetParent.
 */
#include "engine/GameObject.h"
#include "engine/Engine.h"
#include <algorithm>

namespace pondle::engine {

Engine& Component::engine() const { return object_->engine(); }

GameObject::GameObject(Engine& engine, std::string name_, std::uint64_t id)
    : name(std::move(name_)), engine_(&engine), id_(id) {}

Vec3 GameObject::Position() const {
  if (!parent_) return localPosition;
  Vec3 base = parent_->Position();
  Vec2 scale = parent_->WorldScale();
  // With a parent at x 2 and scale 2, local x 3 gives 8. Depth is added unscaled.
  return {base.x + localPosition.x * scale.x, base.y + localPosition.y * scale.y, base.z + localPosition.z};
}

void GameObject::SetPosition(Vec3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  Vec3 base = parent_->Position();
  Vec2 scale = parent_->WorldScale();
  // The inverse of Position: world x 8 gives (8 - 2) / 2 = 3. A zero scale cannot be inverted, so
  // that axis becomes 0.
  localPosition = {scale.x != 0 ? (world.x - base.x) / scale.x : 0, scale.y != 0 ? (world.y - base.y) / scale.y : 0,
                   world.z - base.z};
}

Vec2 GameObject::WorldScale() const {
  if (!parent_) return localScale;
  Vec2 p = parent_->WorldScale();
  return {p.x * localScale.x, p.y * localScale.y};
}

bool GameObject::ActiveInHierarchy() const {
  for (const GameObject* o = this; o; o = o->parent_)
    if (!o->active_) return false;
  return true;
}

void GameObject::SetParent(GameObject* parent, bool keepWorldPosition) {
  // Read before the links change. The new parent must not be a descendant, or walks up the parents
  // would never end.
  Vec3 world = Position();
  if (parent_) {
    auto& siblings = parent_->children_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  if (keepWorldPosition) SetPosition(world);
}

GameObject* GameObject::FindChild(const std::string& childName) const {
  for (auto* child : children_) {
    if (child->name == childName) return child;
    if (auto* found = child->FindChild(childName)) return found;
  }
  return nullptr;
}

void GameObject::Attach(std::unique_ptr<Component> component) {
  // Set, like the list entry, before the engine is told, because Awake may run at once and use
  // both.
  component->object_ = this;
  Component& c = *component;
  components_.push_back(std::move(component));
  engine_->OnComponentAdded(c);
}

} // namespace pondle::engine
