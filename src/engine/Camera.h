#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace pondle::engine {

// An orthographic camera looking at the world from its object's position.
// Screen: pixels, origin top left, y down. Viewport: 0..1, origin bottom left, y up. World: y up.
class Camera : public Component {
public:
  float orthographicSize = 5; // half the visible height, world units
  Color background = Color::Black();

  float HalfWidth() const; // half the visible width, from the screen's aspect
  Vec3 ScreenToWorldPoint(Vec2 screen) const;
  Vec2 WorldToScreenPoint(Vec3 world) const;
  Vec2 WorldToViewportPoint(Vec3 world) const;
  Vec3 ViewportToWorldPoint(Vec2 viewport) const;
  Vec2 ScreenToViewportPoint(Vec2 screen) const;
  Vec2 ViewportToScreenPoint(Vec2 viewport) const;
};

} // namespace pondle::engine
