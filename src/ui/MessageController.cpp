#include "ui/MessageController.h"
#include "engine/Engine.h"

namespace pondle {

void MessageController::SetUp(const std::string& title, const std::string& desc, const std::string& button,
                              bool dismissable_, MessageListener close) {
  // each a text id, or a text of its own
  const text::Catalogue& texts = engine().Texts();
  if (titleLabel) titleLabel->text = texts.Get(title);
  if (descLabel) descLabel->text = texts.Get(desc);
  if (closeLabel) closeLabel->text = texts.Get(button);
  listener = std::move(close);
  dismissable = dismissable_;
}

void MessageController::CloseMessage() {
  if (listener) {
    auto run = listener; // the listener may set the dialog up anew while it runs
    run();
  }
  if (dismissable) engine().Destroy(gameObject());
}

} // namespace pondle
