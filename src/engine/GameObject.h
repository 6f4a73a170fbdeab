#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace pondle::engine {

class Engine;

// A scene object: a name, a place in the hierarchy, a transform and components.
// Objects are owned by the engine; create them with Engine::CreateObject or Engine::Instantiate.
class GameObject {
public:
  GameObject(Engine& engine, std::string name, std::uint64_t id);
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;

  std::string name;

  // transform: position relative to the parent, scaled by the parent's world scale; z is the depth
  // (larger depth is farther away and drawn first)
  Vec3 localPosition;
  Vec2 localScale{1, 1};
  Vec3 Position() const;        // world position
  void SetPosition(Vec3 world); // moves the object so that its world position is `world`
  Vec2 WorldScale() const;

  // activity: an inactive object and all its children are neither stepped nor drawn
  bool ActiveSelf() const { return active_; }
  void SetActive(bool active) { active_ = active; }
  bool ActiveInHierarchy() const;

  // hierarchy
  GameObject* Parent() const { return parent_; }
  const std::vector<GameObject*>& Children() const { return children_; }
  void SetParent(GameObject* parent, bool keepWorldPosition = true);
  // The first descendant (depth first, creation order) with the name, or nullptr.
  GameObject* FindChild(const std::string& childName) const;

  // components
  template <class T, class... Args> T& AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& component = *owned;
    component.kind_ = KindOf<T>();
    Attach(std::move(owned));
    return component;
  }
  // The first component added as a T (the class named in AddComponent, not a base of it), or nullptr.
  template <class T> T* GetComponent() const {
    for (auto& c : components_)
      if (c->kind_ == KindOf<T>()) return static_cast<T*>(c.get());
    return nullptr;
  }
  // This object's or the first descendant's (depth first) component of type T.
  template <class T> T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !active_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto* child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

  Engine& engine() const { return *engine_; }
  // Stable number of this object for the whole run; never reused.
  std::uint64_t Id() const { return id_; }
  // Marked by Engine::Destroy; the object goes at the end of the frame.
  bool IsDestroyed() const { return destroyed_; }

private:
  friend class Engine;
  void Attach(std::unique_ptr<Component> component);

  Engine* engine_;
  std::uint64_t id_;
  bool active_ = true;
  bool destroyed_ = false;
  bool keepAcrossScenes_ = false;
  GameObject* parent_ = nullptr;
  std::vector<GameObject*> children_;
  std::vector<std::unique_ptr<Component>> components_;
};

} // namespace pondle::engine
