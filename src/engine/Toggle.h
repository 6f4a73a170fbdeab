#pragma once
#include "engine/Component.h"
#include <functional>

namespace pondle::engine {

// A tick box: a click flips it and reports the new value.
class Toggle : public Component {
public:
  std::function<void(bool isOn)> onValueChanged; // skipped when empty
  bool interactable = true;

  bool IsOn() const { return isOn_; }
  // Sets the value and reports it when it changed.
  void SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    if (onValueChanged) onValueChanged(isOn_);
  }
  // Sets the value without reporting it (set-up before the handler matters).
  void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

private:
  bool isOn_ = false;
};

} // namespace pondle::engine
