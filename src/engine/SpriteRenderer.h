#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include <string>

namespace pondle::engine {

// Draws a named sprite centred on its object. Sprite names are resolved by the front-end (src/art).
class SpriteRenderer : public Component {
public:
  std::string sprite;           // empty draws nothing
  Color color = Color::White(); // tint; alpha fades
  bool flipX = false;           // mirrored left-right
  Vec2 size{1, 1};              // world units, before the object's scale
};

} // namespace pondle::engine
