#pragma once
#include "engine/Component.h"

namespace pondle::engine {
class Image;
class Mask;
class RectTransform;
class Text;
} // namespace pondle::engine

namespace pondle {

// One progress indicator of the top bar (a level target or the combo meter): an icon, a counter,
// a fill bar sliding behind a mask, and a tick mark that replaces counter and bar once met.
// Every field is filled by the scene builder; the indicator keeps no count of its own.
class StateController : public engine::Component {
public:
  engine::Image* image = nullptr;            // the icon: a monster kind or the combo icon
  engine::RectTransform* progress = nullptr; // the fill bar; its anchored x shows the fraction done
  engine::RectTransform* ticker = nullptr;   // the tick mark shown once the target is met
  engine::Mask* mask = nullptr;              // clips the fill bar; draws its own graphic while not ticked
  engine::Text* label = nullptr;             // the counter: "3/10" for a target, "45%" for the meter

  // Slides the fill bar to a fraction 0..1: its centre half its width left of its anchor when empty,
  // half its width right of it when full, so a bar as wide as its mask and anchored at the mask's
  // left edge runs from empty to full.
  void UpdateProgress(float percent);
  void Tick();   // met: only the tick mark shows
  void UnTick(); // counting: counter and bar show
  void Hide();
  void Show();
  bool IsTicked() const { return ticked_; }

private:
  bool ticked_ = false;
};

} // namespace pondle
