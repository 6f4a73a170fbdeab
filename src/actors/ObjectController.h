#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"
#include <functional>
#include <string>

namespace pondle::engine {
class Animator;
}

namespace pondle {

class Path;
class Node;

// An object on one path cell: an obstacle piece that blocks its cell for its whole life, or a thorn
// that shows itself for half a second, is active for the configured time, then removes itself.
class ObjectController : public engine::Component {
public:
  using BreakThrough = std::function<void(Node* node)>;
  using ObjectDisappear = std::function<void(Path* path)>;

  Path* path = nullptr; // the cell, owned by the board
  float delay = 0;      // time until a thorn becomes active
  float duration = 0;   // time an active thorn stays; 0 keeps it for good
  BreakThrough through; // thorn: called when it becomes active on a wall of the line
  bool isThorn = false;
  engine::Animator* animator = nullptr; // thorn: of its body
  ObjectDisappear disappear;            // thorn: called when it removes itself

  // An obstacle piece on `path`.
  void SetUp(Path* path, const engine::Template& monster, const std::string& type);
  // A thorn on `path`, active for the configuration's thorn_appear seconds after half a second.
  void SetUp(Path* path, const engine::Template& monster, const std::string& type, BreakThrough through,
             ObjectDisappear disappear);
  // Removes the object and reports it.
  void Kill();
  // Removes the object without a report.
  void Clean();

  void Update() override;

private:
  engine::GameObject& MakeBody(const engine::Template& monster, const std::string& type);
};

} // namespace pondle
