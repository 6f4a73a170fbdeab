/*
 * Sizes an orthographic camera to fit the board between the reserved strips, and refits when the
 * screen size changes.
 */
#include "app/scenes/BoardFraming.h"
#include "engine/Engine.h"
#include <algorithm>

namespace pondle::scenes {

float BoardFraming::OrthographicSize(engine::Vec2 halfSize, engine::Vec2 screen, float uiScale, float reservedTop,
                                     float reservedBottom) {
  if (screen.x <= 0 || screen.y <= 0 || uiScale <= 0) return halfSize.y;
  float aspect = screen.x / screen.y;
  float unitsHigh = screen.y / uiScale;
  // the board is centred; its own margins absorb the difference between the two strips
  float freeShare = std::clamp(1 - (reservedTop + reservedBottom) / unitsHigh, 0.2f, 1.0f);
  // The size is half the visible height, so the half-width is divided by the aspect: 3 at aspect
  // 0.5 needs 6. The larger need wins.
  return std::max(halfSize.x / aspect, halfSize.y / freeShare);
}

void BoardFraming::Fit() {
  engine::Vec2 screen = engine().ScreenSize();
  fittedScreen_ = screen;
  if (!camera) return;
  camera->orthographicSize = OrthographicSize(boardHalfSize, screen, engine().UiScale(), reservedTop, reservedBottom);
  if (backdrop && screen.y > 0) {
    // Full view height plus five percent, so the backdrop reaches past the screen edges.
    float high = camera->orthographicSize * 2 * 1.05f;
    backdrop->size = {high * screen.x / screen.y, high};
  }
}

void BoardFraming::Update() {
  engine::Vec2 screen = engine().ScreenSize();
  if (screen.x != fittedScreen_.x || screen.y != fittedScreen_.y) Fit();
}

} // namespace pondle::scenes
