#pragma once
#include "engine/Engine.h"
#include "web/TextureCache.h"
#include <vector>

namespace pondle::web {

// Draws what the engine's scene holds on the page's canvas: the world through the main camera (sprites
// and lines, farther depth first), then the user interface in hierarchy order (images, nine-slice
// panels, texts, masks), each with the motion of the animators above it.
class CanvasRenderer {
public:
  // `area`: the game area in CSS pixels of the page; `pixelRatio`: device pixels per CSS pixel.
  void Draw(engine::Engine& engine, engine::Rect area, float pixelRatio);
  std::size_t TextureCount() const { return textures_.Count(); }

private:
  // an animator's motion, gathered from an object and its ancestors
  struct Motion {
    float scale = 1, alpha = 1;
    engine::Vec2 pivot; // screen pixels the scale is about
    float rise = 0;     // screen pixels upwards
  };
  Motion WorldMotion(const engine::GameObject& object, float pixelsPerUnit) const;
  Motion UiMotion(const engine::GameObject& object, float uiScale) const;
  // The texture of the scene's backdrop (the first "bg/" picture shown), or 0.
  int Backdrop(engine::Engine& engine);
  void DrawWorld(engine::Engine& engine);
  void DrawUi(engine::GameObject& object, engine::Engine& engine);
  void DrawImage(engine::GameObject& object, engine::Rect rect, float alpha, float uiScale);

  TextureCache textures_;
  float pixelRatio_ = 1;
  std::vector<engine::GameObject*> world_;
  std::vector<float> points_;
};

} // namespace pondle::web
