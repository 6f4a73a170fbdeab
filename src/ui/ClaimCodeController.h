#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include <functional>
#include <string>

namespace pondle {

// "I have a code": the player types the code the other phone showed; a claim that works signs this device in
// as that player (its saved record is opened again, PlayServiceController::ClaimTransferCode) and tells the
// opener; a wrong, expired or used code, or no answer, says so and the player may try again or go back.
class ClaimCodeController : public engine::Component {
public:
  // a code is 16 letters and digits; the player may type it with spaces or dashes
  static constexpr std::size_t MaxCharacters = 24;

  // scene values
  engine::TextField* field = nullptr;
  engine::Text* statusLabel = nullptr;

  // `claimed`: the device now plays as the player named; `back`: the player gave up. Either runs before the
  // panel goes, so it may open another.
  void SetUp(std::function<void(const std::string& name)> claimed, std::function<void()> back);

  void Awake() override;
  // buttons (and the field's Enter and Escape)
  void Claim();
  void Back();

  bool Claiming() const { return claiming; }

private:
  std::function<void(const std::string&)> claimed;
  std::function<void()> back;
  bool claiming = false;
};

} // namespace pondle
