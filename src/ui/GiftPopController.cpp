/*
 * Shows a gift and settles its claim against the store's answer. Wait makes Redeem only note the
 * press; Stored then replays it, while Failed drops it and leaves the button to close the dialog.
 */
#include "ui/GiftPopController.h"
#include "engine/Engine.h"
#include <string>

namespace pondle {

void GiftPopController::SetUp(int rewards, ClaimListener claim_) {
  if (reward) reward->text = engine().Texts().Get("gift.steps", {{"steps", rewards}});
  claim = std::move(claim_);
}

void GiftPopController::Redeem() {
  if (waiting) {
    claimHeld = true;
    return;
  }
  if (claim && !failed) {
    auto run = claim;
    run();
  }
  engine().Destroy(gameObject());
}

void GiftPopController::Wait() {
  if (failed) return;
  waiting = true;
  if (claimLabel) claimLabel->text = engine().Texts().Get("gift.saving");
}

void GiftPopController::Stored() {
  if (!waiting) return;
  // Cleared before Redeem runs below, which would otherwise just hold the claim again.
  waiting = false;
  if (claimLabel) claimLabel->text = engine().Texts().Get("gift.claim");
  if (claimHeld) {
    claimHeld = false;
    Redeem();
  }
}

void GiftPopController::Failed(const std::string& why) {
  if (failed) return;
  // With waiting off, a later Stored does nothing and Redeem goes straight to closing.
  waiting = claimHeld = false;
  failed = true;
  if (reward) {
    reward->text = engine().Texts().Get(why); // a text id, or a text of its own
    reward->fontSize = reward->fontSize * 0.6f;
  }
  if (claimLabel) claimLabel->text = engine().Texts().Get("common.close");
}

} // namespace pondle
