/*
 * Sends the typed code to the play service and, on success, gives the opener the player's name and
 * removes the panel. Awake ties the field's submit and cancel to Claim and Back. One flag keeps a
 * second claim from starting while the first is unanswered; an error clears it for another try.
 */
#include "ui/ClaimCodeController.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "services/PlayServiceController.h"
#include "ui/AccountText.h"

namespace pondle {

void ClaimCodeController::SetUp(std::function<void(const std::string& name)> claimed_, std::function<void()> back_) {
  claimed = std::move(claimed_);
  back = std::move(back_);
}

void ClaimCodeController::Awake() {
  if (field) {
    field->maxCharacters = MaxCharacters;
    field->kind = platform::TextEntry::Kind::Code;
    field->onSubmit = [this] { Claim(); };
    field->onCancel = [this] { Back(); };
  }
}

void ClaimCodeController::Claim() {
  if (claiming || !field) return;
  const std::string& code = field->Value();
  // Only spaces and dashes, as in "- -", count as empty: nothing is sent.
  if (code.find_first_not_of(" -") == std::string::npos) {
    if (statusLabel) statusLabel->text = engine().Texts().Get("claim.empty");
    return;
  }
  claiming = true;
  if (statusLabel) statusLabel->text = engine().Texts().Get("claim.checking");
  engine::Ref<ClaimCodeController> self(this);
  PlayServiceController::GetInstance().ClaimTransferCode(code, [self](std::string error) {
    if (!self) return; // went back meanwhile; a claim that worked has still signed this device in
    self->claiming = false;
    if (!error.empty()) {
      if (self->statusLabel) self->statusLabel->text = account_text::Reason(error, self->engine().Texts());
      return;
    }
    std::string name = PlayServiceController::GetInstance().PlayerName();
    // Runs a copy, as the listener may destroy this panel and the member with it; hence the second
    // test of self.
    if (auto run = self->claimed) run(name);
    if (self) self->engine().Destroy(self->gameObject());
  });
}

void ClaimCodeController::Back() {
  if (auto run = back) run();
  engine().Destroy(gameObject());
}

} // namespace pondle
