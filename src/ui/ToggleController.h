#pragma once
#include "engine/Component.h"
#include "engine/Image.h"
#include <functional>
#include <string>

namespace pondle {

// Told the new state of an on/off button after each press.
using OnSwitchListener = std::function<void(bool isOn)>;

// An on/off button showing one of two faces. It keeps its state only while its panel lives: the
// owner sets it up from the live setting each time the panel opens.
class ToggleController : public engine::Component {
public:
  // scene values
  engine::Image* button = nullptr; // the face
  std::string On;                  // sprite of the on face
  std::string Off;                 // sprite of the off face

  bool isOn = false;

  // Stores both and shows the matching face; the listener is not called.
  void SetUp(bool isOn, OnSwitchListener onSwitchListener);
  // The button: shows the face of the state being entered, flips, then tells the listener.
  void OnSwitch();

private:
  void Show(bool on);
  OnSwitchListener onSwitchListener;
};

} // namespace pondle
