#pragma once
#include <string>
#include <vector>

namespace pondle::engine {

// One named clip of an animation set.
struct AnimationState {
  std::string name;
  float length = 1; // seconds
  bool loop = true;
  std::vector<std::string> frames; // sprite names shown in equal shares of the length; empty keeps the sprite
  std::string next;                // a non-looping clip moves to this state when it ends; empty stays on its end
  // simple motion over the clip, applied by the front-end when it draws: linear from → to
  float scaleFrom = 1, scaleTo = 1;
  float alphaFrom = 1, alphaTo = 1;
  float riseFrom = 0, riseTo = 0; // vertical offset in the object's units (world units or UI units)
};

// A trigger moves the animator from `from` (or from any state when `from` is empty) to `to`.
struct AnimationTransition {
  std::string trigger;
  std::string from;
  std::string to;
};

// The clips an animator can play; the first state is the default.
struct AnimationSet {
  std::string name;
  std::vector<AnimationState> states;
  std::vector<AnimationTransition> transitions;
  const AnimationState* Find(const std::string& state) const {
    for (auto& s : states)
      if (s.name == state) return &s;
    return nullptr;
  }
};

} // namespace pondle::engine
