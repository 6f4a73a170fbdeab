#pragma once
#include "engine/Component.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include <functional>
#include <string>

namespace pondle {

// Told which button of the yes/no dialog was pressed.
using YesNoListener = std::function<void(bool isYes)>;

// A question with a yes and a no button; either answer closes it.
class YesNoController : public engine::Component {
public:
  // scene values
  engine::Text* titleLabel = nullptr;
  engine::Text* descLabel = nullptr;
  engine::GameObject* other = nullptr; // a third button, hidden until SetOther gives it a use; may be none
  engine::Text* yesLabel = nullptr;    // the two buttons' words ("Yes", "No" as made); may be none
  engine::Text* noLabel = nullptr;

  void SetUp(const std::string& title, const std::string& desc, YesNoListener listener);
  // Words of the two answers for a question that reads better with them ("Start", "Not now").
  void SetAnswers(const std::string& yes, const std::string& no);
  // A third way out of the question (the sign-in's "I have a code"): shows the `other` button, whose press
  // runs `chosen` instead of the listener, then closes the dialog.
  void SetOther(std::function<void()> chosen);
  // The buttons: the listener runs before the dialog goes, so it may open a further dialog.
  void Yes();
  void No();
  void Other();

private:
  void Answer(bool isYes);
  YesNoListener listener;
  std::function<void()> otherChosen;
};

} // namespace pondle
