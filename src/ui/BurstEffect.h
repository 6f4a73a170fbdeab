#pragma once
#include "engine/Component.h"
#include <string>

namespace pondle::engine {
class Animator;
}

namespace pondle {

// A one-shot effect (the pop where a caught monster stood): plays its animator's clip once and removes
// its object in the first frame after the clip has ended.
class BurstEffect : public engine::Component {
public:
  engine::Animator* animator = nullptr;
  std::string clip = "burst";

  void Start() override;
  void Update() override;
};

} // namespace pondle
