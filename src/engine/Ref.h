#pragma once
#include "engine/Engine.h"
#include <cstdint>

namespace pondle::engine {

// A reference to a component that turns empty once its object has been destroyed,
// so holders can test for a destroyed object the way they would test for none.
template <class T> class Ref {
public:
  Ref() = default;
  Ref(T* component) { Set(component); }
  Ref& operator=(T* component) {
    Set(component);
    return *this;
  }
  // The component, or nullptr when none was set or its object is destroyed (or marked for it).
  T* get() const {
    if (!component_) return nullptr;
    GameObject* object = engine_->FindObject(id_);
    return object && !object->IsDestroyed() ? component_ : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }

private:
  void Set(T* component) {
    component_ = component;
    engine_ = component ? &component->engine() : nullptr;
    id_ = component ? component->gameObject().Id() : 0;
  }
  T* component_ = nullptr;
  Engine* engine_ = nullptr;
  std::uint64_t id_ = 0;
};

} // namespace pondle::engine
