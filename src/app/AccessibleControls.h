#pragma once
#include "engine/Engine.h"
#include "engine/Math.h"
#include <string>
#include <vector>

namespace pondle {

// A control a player can press now, as a screen reader or a keyboard reaches it.
struct AccessibleControl {
  enum class Role { Button, Switch, CheckBox };
  std::string name;  // the control's own name, as Engine::PressControl takes it
  std::string label; // what it is called aloud: its text, else the name of its icon
  Role role = Role::Button;
  bool on = false;    // a switch's or tick box's state
  engine::Rect rect;  // screen pixels
  std::string dialog; // the title of the dialog or panel holding it; empty on a scene's own screen
  bool inDialog = false;
};

// The controls a press can reach now (shown, taking presses and not covered by a dialog over them), in reading
// order: top to bottom, left to right along a row.
std::vector<AccessibleControl> ReachableControls(engine::Engine& engine);

// The control Escape presses now: the reachable one that closes the dialog or panel on top, or the one that
// asks to leave the game. Empty when there is none.
std::string EscapeControl(const std::vector<AccessibleControl>& reachable);

} // namespace pondle
