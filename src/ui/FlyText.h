#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Math.h"
#include "engine/Sequence.h"
#include <string>

namespace pondle::engine {
class Animator;
class Image;
class Text;
} // namespace pondle::engine

namespace pondle {

// A short message that pops up over the board, plays its one-shot clip "FlyingText" and removes
// its object in the first frame after the clip has ended. Messages know nothing of each other.
class FlyText : public engine::Component {
public:
  engine::Animator* AnimateTxt = nullptr; // its default clip is "FlyingText"
  engine::Text* message = nullptr;
  engine::Image* combo = nullptr; // hidden by the template; shown for combo messages

  // Shows the text (and the combo icon when `showIcon`; otherwise the icon stays as the template has
  // it) and starts the default clip.
  void SetText(const std::string& msg, bool showIcon);

  // The body of the game controller's flying-message sequence: waits `delay` seconds (one frame when
  // `delay` is 0 or less), makes a copy of `flyText` under `behind` with both anchors at the viewport
  // point `position`, and starts it. Run it as a sequence of the controller, so that cancelling the
  // controller's sequences drops messages still waiting:
  //   engine().StartSequence(*this, FlyText::GenFlyingMessage(engine(), flyText, behind, msg, pos, combo, delay));
  // A `behind` destroyed meanwhile puts the message on the screen root, which covers the same area.
  static engine::Sequence GenFlyingMessage(engine::Engine& engine, engine::Template flyText, engine::GameObject* behind,
                                           std::string msg, engine::Vec2 position, bool isCombo, float delay);

  void Update() override;

private:
  bool isStarted = false;
};

} // namespace pondle
