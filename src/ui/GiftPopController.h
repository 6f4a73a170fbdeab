#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include <functional>
#include <string>

namespace pondle {

// Run when the player claims the gift.
using ClaimListener = std::function<void()>;

// Shows the steps of a gift and a claim button. While the gift's stamp is being stored the button shows
// that it is busy and a claim waits for the store: the steps are handed out only once the stamp is kept,
// and not at all when keeping it failed.
class GiftPopController : public engine::Component {
public:
  // scene values
  engine::Text* reward = nullptr;     // "25 Steps", or why the gift was not given
  engine::Text* claimLabel = nullptr; // the claim button's label: "Claim", "Saving..." or "Close"

  void SetUp(int rewards, ClaimListener claim);
  // The claim button: the listener runs before the dialog goes, so it may change the scene. While the
  // gift is being stored the claim is held until the store has answered; after a failure the button
  // only closes the dialog.
  void Redeem();

  // The gift's stamp is being stored: the button shows it is busy.
  void Wait();
  // The stamp is stored: a claim held meanwhile goes through now.
  void Stored();
  // The stamp could not be stored: the dialog says so and grants nothing.
  void Failed(const std::string& why);

  // read-only views for tests
  bool Waiting() const { return waiting; }
  bool ClaimHeld() const { return claimHeld; }

private:
  ClaimListener claim;
  bool waiting = false;   // the stamp is on its way to the store
  bool claimHeld = false; // the player claimed while waiting
  bool failed = false;    // the stamp was not stored: nothing is granted
};

} // namespace pondle
