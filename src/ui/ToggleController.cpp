/*
 * Flips an on/off face at each press and hands the new state to the listener its owner gave.
 */
#include "ui/ToggleController.h"

namespace pondle {

void ToggleController::SetUp(bool isOn_, OnSwitchListener onSwitchListener_) {
  isOn = isOn_;
  onSwitchListener = std::move(onSwitchListener_);
  Show(isOn);
}

void ToggleController::OnSwitch() {
  Show(!isOn);
  isOn = !isOn;
  // Runs after the flip, so a listener that reads `isOn` sees the value it is given.
  if (onSwitchListener) onSwitchListener(isOn);
}

void ToggleController::Show(bool on) {
  if (button) button->sprite = on ? On : Off;
}

} // namespace pondle
