/*
 * Resolves anchors to rectangles recursively up the parent chain on each call, caching nothing, so
 * ancestor changes show at once.
 */
#include "engine/RectTransform.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"

namespace pondle::engine {

static Rect ParentRect(const RectTransform& rt) {
  // Ancestors without a RectTransform are skipped.
  for (GameObject* p = rt.gameObject().Parent(); p; p = p->Parent())
    if (auto* prt = p->GetComponent<RectTransform>()) return prt->LocalRectInCanvas();
  Vec2 screen = rt.engine().ScreenSize();
  float scale = rt.engine().UiScale();
  return {0, 0, screen.x / scale, screen.y / scale};
}

Rect RectTransform::LocalRectInCanvas() const {
  Rect p = ParentRect(*this);
  float minX = p.x + anchorMin.x * p.w, maxX = p.x + anchorMax.x * p.w;
  float minY = p.y + anchorMin.y * p.h, maxY = p.y + anchorMax.y * p.h;
  float w = maxX - minX + sizeDelta.x, h = maxY - minY + sizeDelta.y;
  // With a parent from 0 to 200, both anchors 0.5, pivot 1, position 10 and width 100, pivotX is
  // 110 and the left edge 10.
  float pivotX = minX + (maxX - minX) * pivot.x + anchoredPosition.x;
  float pivotY = minY + (maxY - minY) * pivot.y + anchoredPosition.y;
  return {pivotX - pivot.x * w, pivotY - pivot.y * h, w, h};
}

Vec2 RectTransform::Size() const {
  Rect r = LocalRectInCanvas();
  return {r.w, r.h};
}

Rect RectTransform::ScreenRect() const {
  Rect r = LocalRectInCanvas();
  float scale = engine().UiScale();
  float screenH = engine().ScreenSize().y;
  // The top edge, r.y + r.h with y up, becomes the smaller y.
  return {r.x * scale, screenH - (r.y + r.h) * scale, r.w * scale, r.h * scale};
}

} // namespace pondle::engine
