#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include <string>

namespace pondle {

// "Move to another phone": asks the game's server for a one-time code as the panel opens and shows it large,
// with how long it holds and what to do with it on the other phone; a failure says why instead.
class MoveAccountController : public engine::Component {
public:
  // scene values
  engine::Text* codeLabel = nullptr;   // the code, or "..." while asking, or nothing after a failure
  engine::Text* expiryLabel = nullptr; // "Valid for 24 hours"
  engine::Text* descLabel = nullptr;   // what to do with the code, or why there is none
  engine::Text* retryLabel = nullptr;  // the label of the button that asks again ("New code" / "Try again")

  // text ids
  static constexpr const char* Asking = "move.asking";
  static constexpr const char* HowTo = "move.howTo";

  void Start() override;
  // buttons
  void Ask();      // asks for a code (again: the new one replaces the old)
  void CloseBtn(); // removes the panel; an answer still on its way is then ignored

  // read-only views for tests
  const std::string& Code() const { return code; }

private:
  std::string code;
  bool asking = false;
};

} // namespace pondle
