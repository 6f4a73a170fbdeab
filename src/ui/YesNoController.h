#pragma once
#include "engine/Component.h"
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

  void SetUp(const std::string& title, const std::string& desc, YesNoListener listener);
  // The buttons: the listener runs before the dialog goes, so it may open a further dialog.
  void Yes();
  void No();

private:
  void Answer(bool isYes);
  YesNoListener listener;
};

} // namespace pondle
