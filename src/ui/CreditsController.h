#pragma once
#include "engine/Component.h"

namespace pondle {

// The credits panel; its content is all in its template.
class CreditsController : public engine::Component {
public:
  // The close button.
  void CloseBtn();
};

} // namespace pondle
