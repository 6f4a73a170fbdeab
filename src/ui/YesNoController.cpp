/*
 * Fills a yes/no dialog and hands each press to the caller's callback. SetUp and SetAnswers look
 * their words up in the engine's text catalogue. Yes and No meet in Answer, and a press destroys
 * the dialog's object even when no callback was set.
 */
#include "ui/YesNoController.h"
#include "engine/Engine.h"

namespace pondle {

void YesNoController::SetUp(const std::string& title, const std::string& desc, YesNoListener listener_) {
  // each a text id, or a text of its own
  const text::Catalogue& texts = engine().Texts();
  if (titleLabel) titleLabel->text = texts.Get(title);
  if (descLabel) descLabel->text = texts.Get(desc);
  listener = std::move(listener_);
}

void YesNoController::SetAnswers(const std::string& yes, const std::string& no) {
  if (yesLabel) yesLabel->text = engine().Texts().Get(yes);
  if (noLabel) noLabel->text = engine().Texts().Get(no);
}

void YesNoController::SetOther(std::function<void()> chosen) {
  otherChosen = std::move(chosen);
  if (other) other->SetActive(true);
}

void YesNoController::Other() {
  if (otherChosen) {
    // Runs a copy, so a callback that replaces otherChosen does not destroy the function it is
    // running in.
    auto run = otherChosen;
    run();
  }
  engine().Destroy(gameObject());
}

void YesNoController::Yes() { Answer(true); }

void YesNoController::No() { Answer(false); }

void YesNoController::Answer(bool isYes) {
  if (listener) {
    auto run = listener;
    run(isYes);
  }
  engine().Destroy(gameObject());
}

} // namespace pondle
