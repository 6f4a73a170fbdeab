/*
 * Draws a frame through the pondle_js_* calls, back to front: an optional backdrop, the background
 * colour, the world objects by depth, then the UI tree with parents before children. Animator
 * motion is not stored on the objects; it is gathered afresh for each sprite and UI rectangle by
 * walking up the parents, then applied to the screen rectangle just before drawing. Draw stores
 * the pixel ratio that later texture requests use, so the other drawing methods rely on having
 * been entered through it.
 */
#include "web/CanvasRenderer.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/LineRenderer.h"
#include "engine/Mask.h"
#include "engine/RectTransform.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "web/WebBridge.h"
#include <algorithm>
#include <cmath>

namespace pondle::web {

using engine::GameObject;
using engine::Rect;
using engine::Vec2;

// Scales position and size together so that the pivot stays put: {10, 10, 20, 20} at scale 2 about
// (20, 20) becomes {0, 0, 40, 40}.
static Rect Scaled(Rect r, float scale, Vec2 pivot) {
  if (scale == 1) return r;
  return {pivot.x + (r.x - pivot.x) * scale, pivot.y + (r.y - pivot.y) * scale, r.w * scale, r.h * scale};
}

// Combines the object's own animator with those of its ancestors: scales and alphas multiply,
// rises add up in pixels. Disabled animators and those without a set contribute nothing.
CanvasRenderer::Motion CanvasRenderer::WorldMotion(const GameObject& object, float pixelsPerUnit) const {
  Motion m;
  engine::Camera* camera = object.engine().MainCamera();
  for (const GameObject* o = &object; o; o = o->Parent()) {
    auto* animator = o->GetComponent<engine::Animator>();
    if (!animator || !animator->enabled || !animator->GetAnimationSet()) continue;
    // Less motion: a clip's growth and rise are not drawn, its fade is.
    float s = object.engine().ReduceMotion() ? 1 : animator->CurrentScale();
    // One pivot serves the whole product. It comes from the nearest scaled object, since a later
    // ancestor finds m.scale already changed.
    if (s != 1 && m.scale == 1 && camera) m.pivot = camera->WorldToScreenPoint(o->Position());
    m.scale *= s;
    m.alpha *= animator->CurrentAlpha();
    if (!object.engine().ReduceMotion()) m.rise += animator->CurrentRise() * pixelsPerUnit;
  }
  return m;
}

// The same walk for UI, with the rectangle's centre as pivot and rises in UI units. It must climb
// to the root because DrawUi hands no motion down to children.
CanvasRenderer::Motion CanvasRenderer::UiMotion(const GameObject& object, float uiScale) const {
  Motion m;
  for (const GameObject* o = &object; o; o = o->Parent()) {
    auto* animator = o->GetComponent<engine::Animator>();
    if (!animator || !animator->enabled || !animator->GetAnimationSet()) continue;
    float s = object.engine().ReduceMotion() ? 1 : animator->CurrentScale();
    if (s != 1 && m.scale == 1)
      if (auto* rt = o->GetComponent<engine::RectTransform>()) {
        Rect r = rt->ScreenRect();
        m.pivot = {r.x + r.w / 2, r.y + r.h / 2};
      }
    m.scale *= s;
    m.alpha *= animator->CurrentAlpha();
    if (!object.engine().ReduceMotion()) m.rise += animator->CurrentRise() * uiScale;
  }
  return m;
}

void CanvasRenderer::Draw(engine::Engine& engine, Rect area, float pixelRatio) {
  pixelRatio_ = pixelRatio;
  engine::Camera* camera = engine.MainCamera();
  engine::Color bg = camera ? camera->background : engine::Color::Hex(0x145069);
  pondle_js_frame_begin(area.x, area.y, area.w, area.h);
  if (int backdrop = Backdrop(engine)) pondle_js_draw_bleed(backdrop);
  pondle_js_area_begin(bg.r, bg.g, bg.b);
  if (camera) DrawWorld(engine);
  // Only roots start here; DrawUi reaches the rest by recursion, so starting from children too
  // would draw them twice.
  for (GameObject* object : engine.Objects())
    if (!object->Parent()) DrawUi(*object, engine);
  pondle_js_frame_end();
}

// Gives the texture id of the first active object whose sprite name starts with "bg/", or 0 for
// none, which Draw takes as nothing to paint. An enabled Image hides a SpriteRenderer on the same
// object.
int CanvasRenderer::Backdrop(engine::Engine& engine) {
  for (GameObject* object : engine.Objects()) {
    std::string* sprite = nullptr;
    engine::Color tint;
    if (auto* image = object->GetComponent<engine::Image>(); image && image->enabled) {
      sprite = &image->sprite;
      tint = image->color;
    } else if (auto* renderer = object->GetComponent<engine::SpriteRenderer>(); renderer && renderer->enabled) {
      sprite = &renderer->sprite;
      tint = renderer->color;
    }
    if (sprite && sprite->rfind("bg/", 0) == 0 && object->ActiveInHierarchy())
      return textures_.Get(*sprite, 512, tint).id;
  }
  return 0;
}

// Needs a main camera, which Draw checks before calling.
void CanvasRenderer::DrawWorld(engine::Engine& engine) {
  engine::Camera* camera = engine.MainCamera();
  // orthographicSize is half the visible height: a 600 pixel screen at size 5 gives 60 pixels per
  // unit. The fallback of 1 avoids dividing by zero.
  float pixelsPerUnit = camera->orthographicSize > 0 ? engine.ScreenSize().y / (2 * camera->orthographicSize) : 1;
  world_.clear();
  for (GameObject* object : engine.Objects()) {
    if (object->GetComponent<engine::RectTransform>()) continue;
    auto* sprite = object->GetComponent<engine::SpriteRenderer>();
    auto* line = object->GetComponent<engine::LineRenderer>();
    bool drawsSprite = sprite && sprite->enabled && !sprite->sprite.empty();
    bool drawsLine = line && line->enabled && line->points.size() >= 2;
    if ((drawsSprite || drawsLine) && object->ActiveInHierarchy()) world_.push_back(object);
  }
  // farther first; equal depths keep creation order
  std::stable_sort(world_.begin(), world_.end(),
                   [](GameObject* a, GameObject* b) { return a->Position().z > b->Position().z; });
  for (GameObject* object : world_) {
    // A line goes under its own object's sprite and takes no animator motion.
    if (auto* line = object->GetComponent<engine::LineRenderer>(); line && line->enabled && line->points.size() >= 2) {
      points_.clear();
      for (auto& p : line->points) {
        Vec2 s = camera->WorldToScreenPoint(p);
        points_.push_back(s.x);
        points_.push_back(s.y);
      }
      float colours[8] = {line->startColor.r, line->startColor.g, line->startColor.b, line->startColor.a,
                          line->endColor.r,   line->endColor.g,   line->endColor.b,   line->endColor.a};
      // The count is in points, not floats: three points fill six entries of points_.
      pondle_js_draw_line(points_.data(), int(line->points.size()), line->width * pixelsPerUnit, colours);
    }
    auto* sprite = object->GetComponent<engine::SpriteRenderer>();
    if (!sprite || !sprite->enabled || sprite->sprite.empty()) continue;
    Motion m = WorldMotion(*object, pixelsPerUnit);
    float alpha = sprite->color.a * m.alpha;
    if (alpha <= 0.001f) continue;
    Vec2 scale = object->WorldScale();
    float w = std::abs(sprite->size.x * scale.x) * pixelsPerUnit,
          h = std::abs(sprite->size.y * scale.y) * pixelsPerUnit;
    if (w < 0.5f || h < 0.5f) continue;
    Vec2 c = camera->WorldToScreenPoint(object->Position());
    // The rise is applied before scaling, so a rise of 10 pixels at scale 2 moves the sprite by
    // 20.
    c.y -= m.rise;
    Rect r = Scaled({c.x - w / 2, c.y - h / 2, w, h}, m.scale, m.scale != 1 ? m.pivot : c);
    // Asks for the longer side in device pixels, after motion: 100 by 40 at ratio 2 requests 200.
    const auto& tex = textures_.Get(sprite->sprite, std::max(r.w, r.h) * pixelRatio_, sprite->color);
    // A negative x scale mirrors too, so together with flipX the two cancel out.
    bool flip = sprite->flipX != (scale.x < 0);
    if (tex.cover)
      pondle_js_draw_cover(tex.id, r.x, r.y, r.w, r.h, alpha);
    else
      pondle_js_draw_texture(tex.id, r.x, r.y, r.w, r.h, alpha, flip ? 1 : 0);
  }
}

// The caller has checked that the Image exists; `alpha` arrives as the motion's alone.
void CanvasRenderer::DrawImage(GameObject& object, Rect r, float alpha, float uiScale) {
  auto* image = object.GetComponent<engine::Image>();
  alpha *= image->color.a;
  if (alpha <= 0.001f) return;
  if (image->sprite.empty()) {
    // Capped at half of either side: a 60 by 20 box at UI scale 1 gets radius 10, not 24.
    float radius = image->rounded ? std::min({r.w / 2, r.h / 2, 24 * uiScale}) : 0;
    pondle_js_draw_rect(r.x, r.y, r.w, r.h, radius, image->color.r, image->color.g, image->color.b, alpha);
    return;
  }
  const auto& tex = textures_.Get(image->sprite, std::max(r.w, r.h) * pixelRatio_, image->color);
  if (tex.slice > 0) {
    // The cap keeps opposite borders from overlapping in a small rectangle.
    float border = std::min({tex.sliceUnits * uiScale, r.w / 2, r.h / 2});
    pondle_js_draw_nine(tex.id, r.x, r.y, r.w, r.h, float(tex.slice), border, alpha);
  } else if (tex.cover) {
    // backdrops crop instead of squashing
    pondle_js_draw_cover(tex.id, r.x, r.y, r.w, r.h, alpha);
  } else {
    // an image fills its rectangle, as the scenes lay them out
    pondle_js_draw_texture(tex.id, r.x, r.y, r.w, r.h, alpha, 0);
  }
}

// An inactive object hides its whole subtree, while one without a RectTransform draws nothing
// itself but still passes on to its children.
void CanvasRenderer::DrawUi(GameObject& object, engine::Engine& engine) {
  if (!object.ActiveSelf()) return;
  auto* rt = object.GetComponent<engine::RectTransform>();
  auto* mask = object.GetComponent<engine::Mask>();
  bool clipped = false;
  if (rt) {
    float uiScale = engine.UiScale();
    Motion m = UiMotion(object, uiScale);
    Rect r = rt->ScreenRect();
    r.y -= m.rise;
    r = Scaled(r, m.scale, m.pivot);
    // a held control sinks a little under the finger
    const engine::Input& input = engine.GetInput();
    // Shrinks only this object's rectangle, 200 wide to 190; children work out their own.
    if (input.held && input.onControl && r.Contains(input.pointer) &&
        (object.GetComponent<engine::Button>() || object.GetComponent<engine::Toggle>()))
      r = Scaled(r, 0.95f, {r.x + r.w / 2, r.y + r.h / 2});
    if (m.alpha > 0.001f) {
      auto* image = object.GetComponent<engine::Image>();
      if (image && image->enabled && (!mask || mask->showMaskGraphic)) DrawImage(object, r, m.alpha, uiScale);
      auto* text = object.GetComponent<engine::Text>();
      if (text && text->enabled && !text->text.empty()) {
        float alpha = text->color.a * m.alpha;
        pondle_js_draw_text(text->text.c_str(), r.x, r.y, r.w, r.h, text->fontSize * uiScale, m.scale, int(text->align),
                            text->bold ? 1 : 0, text->color.r, text->color.g, text->color.b, alpha);
      }
    }
    // Pushed after the object's own image and text, so the clip affects only its descendants. The
    // pop below must match it, or the clip would reach siblings.
    if (mask && mask->enabled) {
      pondle_js_clip_push(r.x, r.y, r.w, r.h);
      clipped = true;
    }
  }
  for (GameObject* child : object.Children())
    if (!child->IsDestroyed()) DrawUi(*child, engine);
  if (clipped) pondle_js_clip_pop();
}

} // namespace pondle::web
