/*
 * Converts points between screen, viewport and world space. Viewport is the middle step: the
 * screen-to-world calls and their reverse chain through it, using the engine's current screen size
 * and the object's position.
 */
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace pondle::engine {

float Camera::HalfWidth() const {
  Vec2 screen = engine().ScreenSize();
  // A 720 by 1280 screen with size 5 gives 2.8125; without a height the view counts as square.
  return screen.y > 0 ? orthographicSize * screen.x / screen.y : orthographicSize;
}

Vec2 Camera::ScreenToViewportPoint(Vec2 screen) const {
  Vec2 size = engine().ScreenSize();
  // Pixel (180, 320) of 720 by 1280 becomes (0.25, 0.75).
  return {size.x > 0 ? screen.x / size.x : 0, size.y > 0 ? 1 - screen.y / size.y : 0};
}

Vec2 Camera::ViewportToScreenPoint(Vec2 viewport) const {
  Vec2 size = engine().ScreenSize();
  return {viewport.x * size.x, (1 - viewport.y) * size.y};
}

Vec3 Camera::ViewportToWorldPoint(Vec2 viewport) const {
  Vec3 eye = gameObject().Position();
  // Maps 0..1 to -1..1 around the eye: viewport y 0.75 with size 5 lies 2.5 above it.
  return {eye.x + (viewport.x * 2 - 1) * HalfWidth(), eye.y + (viewport.y * 2 - 1) * orthographicSize, 0};
}

Vec2 Camera::WorldToViewportPoint(Vec3 world) const {
  Vec3 eye = gameObject().Position();
  float hw = HalfWidth();
  return {hw > 0 ? ((world.x - eye.x) / hw + 1) / 2 : 0,
          orthographicSize > 0 ? ((world.y - eye.y) / orthographicSize + 1) / 2 : 0};
}

Vec3 Camera::ScreenToWorldPoint(Vec2 screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }
Vec2 Camera::WorldToScreenPoint(Vec3 world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

} // namespace pondle::engine
