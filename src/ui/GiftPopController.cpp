/*
 * Runs a gift dialog as a small state machine: Wait makes Redeem hold the claim, Stored releases
 * it, and Failed drops it for good, leaving a button that only closes.
 */
#include "ui/GiftPopController.h"
#include "engine/Engine.h"
#include <string>

namespace pondle {

void GiftPopController::SetUp(int rewards, ClaimListener claim_) {
  if (reward) reward->text = std::to_string(rewards) + " Steps";
  claim = std::move(claim_);
}

void GiftPopController::Redeem() {
  if (waiting) {
    claimHeld = true;
    return;
  }
  if (claim && !failed) {
    // The copy stays valid if the listener replaces `claim` through SetUp.
    auto run = claim;
    run();
  }
  engine().Destroy(gameObject());
}

void GiftPopController::Wait() {
  if (failed) return;
  waiting = true;
  if (claimLabel) claimLabel->text = "Saving...";
}

void GiftPopController::Stored() {
  if (!waiting) return;
  // Cleared before Redeem is called, which would otherwise just hold the claim again.
  waiting = false;
  if (claimLabel) claimLabel->text = "Claim";
  if (claimHeld) {
    claimHeld = false;
    Redeem();
  }
}

void GiftPopController::Failed(const std::string& why) {
  if (failed) return;
  waiting = claimHeld = false;
  failed = true;
  if (reward) {
    reward->text = why;
    reward->fontSize = reward->fontSize * 0.6f;
  }
  if (claimLabel) claimLabel->text = "Close";
}

} // namespace pondle
