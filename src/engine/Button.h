#pragma once
#include "engine/Component.h"
#include <functional>

namespace pondle::engine {

// A control clicked by a press and release inside its RectTransform.
class Button : public Component {
public:
  std::function<void()> onClick; // skipped when empty
  bool interactable = true;
};

} // namespace pondle::engine
