#pragma once
#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SpriteRenderer.h"

namespace pondle::scenes {

// Keeps the board framed on whatever screen the game is given: the camera shows the whole board inside
// the band the HUD leaves free (the top bar above, the labels below, both in UI units), and the backdrop
// covers the whole visible world. A taller screen shows the board larger when it is width-bound; a
// screen that turns or resizes reframes it on the next frame.
class BoardFraming : public engine::Component {
public:
  engine::Camera* camera = nullptr;
  engine::SpriteRenderer* backdrop = nullptr;
  engine::Vec2 boardHalfSize{1, 1}; // world units, margins included
  float reservedTop = 0, reservedBottom = 0;

  // Frames the camera for the engine's current screen.
  void Fit();
  // The camera's half height that shows a board of `halfSize` in the free band of a screen of `screen`
  // pixels at `uiScale` pixels per UI unit.
  static float OrthographicSize(engine::Vec2 halfSize, engine::Vec2 screen, float uiScale, float reservedTop,
                                float reservedBottom);

  void Awake() override { Fit(); }
  void Update() override;

private:
  engine::Vec2 fittedScreen_{0, 0};
};

} // namespace pondle::scenes
