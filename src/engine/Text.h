#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include <string>

namespace pondle::engine {

// A text label filling its RectTransform.
class Text : public Component {
public:
  enum class Align { Left, Center, Right };
  std::string text;
  float fontSize = 32; // UI units
  Color color = Color::White();
  Align align = Align::Center;
  bool bold = false;
};

} // namespace pondle::engine
