#pragma once
#include "engine/Component.h"
#include "engine/Math.h"

namespace pondle::engine {

// Places a user-interface element inside its parent's rectangle (the screen for a root), in UI units
// with y up, the way anchors work in common UI toolkits:
// the anchors span a part of the parent (0..1 each way), `sizeDelta` adds to that span, and
// `anchoredPosition` moves the element's pivot from the pivot's place within the anchors.
class RectTransform : public Component {
public:
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 anchoredPosition{0, 0};
  Vec2 sizeDelta{100, 100};
  Vec2 pivot{0.5f, 0.5f};

  // Convenience: anchors at one point of the parent, with a fixed size.
  void Place(Vec2 anchor, Vec2 position, Vec2 size) {
    anchorMin = anchorMax = anchor;
    anchoredPosition = position;
    sizeDelta = size;
  }
  // The element's rectangle in UI units, origin bottom left of the screen, y up.
  Rect LocalRectInCanvas() const;
  // The element's rectangle in screen pixels, origin top left, y down.
  Rect ScreenRect() const;
  // Width and height in UI units.
  Vec2 Size() const;
};

} // namespace pondle::engine
