#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include <functional>

namespace pondle {

// Run when the player claims the gift.
using ClaimListener = std::function<void()>;

// Shows the steps of a gift and a claim button.
class GiftPopController : public engine::Component {
public:
  // scene values
  engine::Text* reward = nullptr; // "25 Steps"

  void SetUp(int rewards, ClaimListener claim);
  // The claim button: the listener runs before the dialog goes, so it may change the scene.
  void Redeem();

private:
  ClaimListener claim;
};

} // namespace pondle
