/*
 * Asks the play service for a transfer code and puts either the code or the reason for its absence
 * into the panel's labels. Opening and the retry button both go through Ask, and the asking flag
 * spans the wait, so a second press before the answer sends nothing.
 */
#include "ui/MoveAccountController.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "services/PlayServiceController.h"
#include "ui/AccountText.h"

namespace pondle {

void MoveAccountController::Start() { Ask(); }

void MoveAccountController::Ask() {
  if (asking) return;
  asking = true;
  code.clear();
  if (codeLabel) codeLabel->text = "...";
  if (expiryLabel) expiryLabel->text = "";
  if (descLabel) descLabel->text = engine().Texts().Get(Asking);
  // The callback holds a Ref, not a bare this, because the answer can arrive after CloseBtn has
  // destroyed the panel.
  engine::Ref<MoveAccountController> self(this);
  PlayServiceController::GetInstance().RequestTransferCode([self](std::string given, std::string expires,
                                                                  std::string error) {
    if (!self) return; // closed meanwhile
    MoveAccountController& c = *self;
    const text::Catalogue& texts = c.engine().Texts();
    c.asking = false;
    c.code = given;
    if (c.retryLabel) c.retryLabel->text = texts.Get(given.empty() ? "move.tryAgain" : "move.newCode");
    // An empty code means failure; Ask has already blanked the expiry label, so none shows beside
    // the reason.
    if (given.empty()) {
      if (c.codeLabel) c.codeLabel->text = "";
      if (c.descLabel) c.descLabel->text = texts.Get("move.noCode", {{"why", account_text::Reason(error, texts)}});
      return;
    }
    if (c.codeLabel) c.codeLabel->text = given;
    if (c.expiryLabel)
      c.expiryLabel->text = account_text::ValidFor(
          expires, c.engine().platform.clock ? std::optional(c.engine().platform.clock->UtcNowTicks()) : std::nullopt,
          texts);
    if (c.descLabel) c.descLabel->text = texts.Get(HowTo);
  });
}

void MoveAccountController::CloseBtn() { engine().Destroy(gameObject()); }

} // namespace pondle
