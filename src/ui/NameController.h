#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include <string>

namespace pondle {

// "Your name": shows the name the boards show for the player, takes a new one typed into its field and sends
// it; the answer is the stored name (the server may tidy it) or why it was refused, in words.
class NameController : public engine::Component {
public:
  // the server's own limit; a longer text is cut before it is sent
  static constexpr std::size_t MaxCharacters = 20;

  // scene values
  engine::Text* currentLabel = nullptr; // "Now: Frog 1234"
  engine::TextField* field = nullptr;
  engine::Text* statusLabel = nullptr; // what came of the last send

  void Awake() override;
  // buttons (and the field's Enter and Escape)
  void Send();
  void CloseBtn();

  bool Sending() const { return sending; }

private:
  void ShowCurrent(const std::string& name);
  bool sending = false;
};

} // namespace pondle
