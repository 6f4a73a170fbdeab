#include "ui/GiftPopController.h"
#include "engine/Engine.h"
#include <string>

namespace pondle {

void GiftPopController::SetUp(int rewards, ClaimListener claim_) {
  if (reward) reward->text = std::to_string(rewards) + " Steps";
  claim = std::move(claim_);
}

void GiftPopController::Redeem() {
  if (claim) {
    auto run = claim;
    run();
  }
  engine().Destroy(gameObject());
}

} // namespace pondle
