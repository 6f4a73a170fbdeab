#pragma once
#include "art/Picture.h"
#include "engine/Math.h"
#include <algorithm>
#include <cmath>
#include <vector>

namespace pondle::art {

using engine::Color;
using engine::Vec2;

// A small anti-aliased vector painter: shapes are signed distance functions filled with a solid
// colour or a gradient, composited one over the other. Drawing happens in design units (the
// picture is `designWidth` units wide, y down) so every picture is drawn once at any pixel size.
class Painter {
public:
  struct Paint {
    enum Kind { Solid, Linear, Radial } kind = Solid;
    Color a, b;    // solid uses a; gradients run from a to b
    Vec2 from, to; // linear: the two ends; radial: centre and a point on the outer circle
  };
  static Paint Solid(Color c) { return {Paint::Solid, c, c, {}, {}}; }
  static Paint Linear(Color a, Color b, Vec2 from, Vec2 to) { return {Paint::Linear, a, b, from, to}; }
  static Paint Radial(Color inner, Color outer, Vec2 centre, float radius) {
    return {Paint::Radial, inner, outer, centre, {centre.x + radius, centre.y}};
  }

  Painter(int width, int height, float designWidth = 100);
  float DesignHeight() const { return designHeight_; }

  // transform of the following shapes: a rotation about a point and an offset (design units)
  void SetRotation(float degrees, Vec2 about);
  void SetOffset(Vec2 offset) { offset_ = offset; }
  void SetScale(float scale) { zoom_ = scale > 0 ? scale : 1; } // about the rotation point
  void ResetTransform();
  // every following shape first gets a ring of this width and colour (0 switches it off)
  void SetOutline(float width, Color color) {
    outline_ = width;
    outlineColor_ = color;
  }

  // shapes
  void Circle(Vec2 c, float r, const Paint& paint);
  void Ellipse(Vec2 c, float rx, float ry, const Paint& paint);
  void RoundRect(float x, float y, float w, float h, float radius, const Paint& paint);
  void Capsule(Vec2 a, Vec2 b, float r, const Paint& paint);
  void Polygon(const std::vector<Vec2>& points, const Paint& paint);
  void Ring(Vec2 c, float r, float width, const Paint& paint);
  // An arc of a ring with round ends, from `fromDeg` to `toDeg` (0 = right, counter-clockwise on screen).
  void Arc(Vec2 c, float r, float width, float fromDeg, float toDeg, const Paint& paint);

  // A shape given by its distance function (design units, negative inside) within a box.
  template <class Sdf> void Fill(Sdf sdf, float x0, float y0, float x1, float y1, const Paint& paint) {
    if (outline_ > 0) {
      float w = outline_;
      Raster([&](Vec2 p) { return sdf(p) - w; }, x0 - w, y0 - w, x1 + w, y1 + w, Solid(outlineColor_));
    }
    Raster(sdf, x0, y0, x1, y1, paint);
  }

  // The picture, each colour multiplied by `tint`.
  Picture Finish(Color tint = Color::White()) const;

  // distance helpers
  static float SdSegment(Vec2 p, Vec2 a, Vec2 b);
  static float SdPolygon(Vec2 p, const std::vector<Vec2>& v);
  static float SdEllipse(Vec2 p, Vec2 c, float rx, float ry);
  static float SdRoundRect(Vec2 p, float x, float y, float w, float h, float radius);

private:
  template <class Sdf> void Raster(Sdf sdf, float x0, float y0, float x1, float y1, const Paint& paint) {
    // the pixel box of the shape's box after the transform
    float corners[4][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (auto& c : corners) {
      Vec2 q = Forward({c[0], c[1]});
      minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
      minY = std::min(minY, q.y), maxY = std::max(maxY, q.y);
    }
    int px0 = std::max(0, int(std::floor(minX * scale_)) - 1),
        px1 = std::min(width_, int(std::ceil(maxX * scale_)) + 1);
    int py0 = std::max(0, int(std::floor(minY * scale_)) - 1),
        py1 = std::min(height_, int(std::ceil(maxY * scale_)) + 1);
    for (int py = py0; py < py1; ++py)
      for (int px = px0; px < px1; ++px) {
        Vec2 local = Inverse({(float(px) + 0.5f) / scale_, (float(py) + 0.5f) / scale_});
        float d = sdf(local) * scale_ * zoom_;
        float cover = std::clamp(0.5f - d, 0.0f, 1.0f);
        if (cover <= 0) continue;
        Blend(px, py, Evaluate(paint, local), cover);
      }
  }
  Vec2 Forward(Vec2 p) const;
  Vec2 Inverse(Vec2 p) const;
  static Color Evaluate(const Paint& paint, Vec2 p);
  void Blend(int px, int py, Color c, float cover);

  int width_, height_;
  float scale_; // pixels per design unit
  float designHeight_;
  float cos_ = 1, sin_ = 0, zoom_ = 1;
  Vec2 about_, offset_;
  float outline_ = 0;
  Color outlineColor_;
  std::vector<float> buffer_; // premultiplied RGBA
};

} // namespace pondle::art
