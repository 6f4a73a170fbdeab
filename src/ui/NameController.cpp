/*
 * Fills the name field from the play service, sends what the player typed and shows the answer on
 * the panel's labels. `sending` holds from the request to its callback, so a second press or Enter
 * meanwhile does nothing. A refusal leaves the typed text in the field for another try.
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
  if (statusLabel) statusLabel->text = "1 to 20 characters, with a letter or a digit.";
}

void NameController::ShowCurrent(const std::string& name) {
  if (currentLabel) currentLabel->text = name.empty() ? "You have no name on the boards yet." : "Now: " + name;
}

void NameController::Send() {
  if (sending || !field) return;
  std::string name = field->Value();
  // Stops an empty text or one of spaces alone; "!!!" passes here and gets its answer from the
  // service.
  if (name.find_first_not_of(' ') == std::string::npos) {
    if (statusLabel) statusLabel->text = "Type a name first.";
    return;
  }
  sending = true;
  if (statusLabel) statusLabel->text = "Sending...";
  // The panel may be destroyed before the answer comes; the Ref then tests false, where a captured
  // `this` would dangle.
  engine::Ref<NameController> self(this);
  PlayServiceController::GetInstance().ChooseName(name, [self](std::string stored, std::string error) {
    if (!self) return; // closed meanwhile
    self->sending = false;
    if (stored.empty()) {
      if (self->statusLabel) self->statusLabel->text = account_text::Reason(error);
      return;
    }
    self->ShowCurrent(stored);
    if (self->field) self->field->SetValue(stored);
    if (self->statusLabel) self->statusLabel->text = "Saved. The boards show you as " + stored + ".";
  });
}

void NameController::CloseBtn() { engine().Destroy(gameObject()); }

} // namespace pondle
