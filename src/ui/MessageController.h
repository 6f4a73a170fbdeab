#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include <functional>
#include <string>

namespace pondle {

// Run when the message dialog's button is pressed.
using MessageListener = std::function<void()>;

// A one-button message dialog. A dismissable one closes on its button; one that is not stays open
// and runs its listener again on every press (the version notice keeps sending the player to the store).
class MessageController : public engine::Component {
public:
  // scene values
  engine::Text* titleLabel = nullptr;
  engine::Text* descLabel = nullptr;
  engine::Text* closeLabel = nullptr;

  void SetUp(const std::string& title, const std::string& desc, const std::string& button, bool dismissable,
             MessageListener close);
  // The button: the listener first, so that it may open a further dialog or change the scene.
  void CloseMessage();

private:
  bool dismissable = true;
  MessageListener listener;
};

} // namespace pondle
