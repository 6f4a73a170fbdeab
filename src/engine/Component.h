#pragma once

namespace pondle::engine {

class Engine;
class GameObject;

// The class of a component, as one address per class: the engine finds and lists components by it instead of
// by run-time type information, which the web build leaves out.
using ComponentKind = const void*;
template <class T> inline char componentKindTag; // written never; only its address is used
template <class T> ComponentKind KindOf() { return &componentKindTag<T>; }

// Behaviour attached to a scene object. The engine calls the hooks; game code overrides them.
class Component {
public:
  virtual ~Component() = default;

  // life cycle
  virtual void Awake() {}     // at creation, once the template or scene builder that made it has returned
  virtual void Start() {}     // before its first per-frame step
  virtual void Update() {}    // once per frame while its object is active in the hierarchy
  virtual void OnDestroy() {} // when the object is destroyed (sequences of the component are already cancelled)

  GameObject& gameObject() const { return *object_; }
  Engine& engine() const;

  bool enabled = true; // a disabled component is not stepped (renderers: not drawn)

private:
  friend class GameObject;
  friend class Engine;
  GameObject* object_ = nullptr;
  ComponentKind kind_ = nullptr; // the class it was added as
  bool awoken_ = false;
  bool started_ = false;
};

} // namespace pondle::engine
