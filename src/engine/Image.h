#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include <string>

namespace pondle::engine {

// A sprite or a plain coloured rectangle filling its RectTransform.
class Image : public Component {
public:
  std::string sprite; // empty: a plain rectangle of `color`
  Color color = Color::White();
  bool rounded = false; // drawn with rounded corners (panels, buttons)
};

} // namespace pondle::engine
