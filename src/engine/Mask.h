#pragma once
#include "engine/Component.h"

namespace pondle::engine {

// Clips the drawing of its object's children to its RectTransform.
class Mask : public Component {
public:
  bool showMaskGraphic = true; // the object's own Image is drawn too
};

} // namespace pondle::engine
