/*
 * Shows the player's current name and sends a new one to the play service, from the button or the
 * field's submit. The sending flag allows one request at a time and drops when the answer comes,
 * whether the name was stored or refused.
 */
#include "ui/NameController.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "services/PlayServiceController.h"
#include "ui/AccountText.h"

namespace pondle {

void NameController::Awake() {
  std::string name = PlayServiceController::GetInstance().PlayerName();
  ShowCurrent(name);
  if (field) {
    field->maxCharacters = MaxCharacters;
    field->SetValue(name);
    field->onSubmit = [this] { Send(); };
    field->onCancel = [this] { CloseBtn(); };
  }
  if (statusLabel) statusLabel->text = engine().Texts().Get("name.rule");
}

void NameController::ShowCurrent(const std::string& name) {
  const text::Catalogue& texts = engine().Texts();
  if (currentLabel)
    currentLabel->text = name.empty() ? texts.Get("name.none") : texts.Get("name.now", {{"name", name}});
}

void NameController::Send() {
  if (sending || !field) return;
  std::string name = field->Value();
  // An empty or all-spaces entry stops here without a request; a name such as " Ann " passes with
  // its spaces.
  if (name.find_first_not_of(' ') == std::string::npos) {
    if (statusLabel) statusLabel->text = engine().Texts().Get("name.empty");
    return;
  }
  sending = true;
  if (statusLabel) statusLabel->text = engine().Texts().Get("name.sending");
  engine::Ref<NameController> self(this);
  PlayServiceController::GetInstance().ChooseName(name, [self](std::string stored, std::string error) {
    if (!self) return; // closed meanwhile
    self->sending = false;
    // An empty stored name means refusal: the field keeps the typed text, so the player can amend
    // it and send again.
    if (stored.empty()) {
      if (self->statusLabel) self->statusLabel->text = account_text::Reason(error, self->engine().Texts());
      return;
    }
    self->ShowCurrent(stored);
    if (self->field) self->field->SetValue(stored);
    if (self->statusLabel) self->statusLabel->text = self->engine().Texts().Get("name.saved", {{"name", stored}});
  });
}

void NameController::CloseBtn() { engine().Destroy(gameObject()); }

} // namespace pondle
