/*
 * Turns shapes into pixels. Each shape method passes a signed distance function and a bounding box
 * to Fill, whose raster loop uses Forward to find the pixel box, Inverse to take each pixel centre
 * back to design units, then Evaluate and Blend for covered pixels. Transform and outline affect
 * only shapes drawn after they are set, and later shapes cover earlier ones. Finish converts the
 * accumulated buffer into a Picture.
 */
#include "art/Painter.h"

namespace pondle::art {

static constexpr float Pi = 3.14159265f;

// The scale uses the clamped width, which works because width_ is declared before scale_. A 200 by
// 100 picture with a design width of 100 gets scale 2 and design height 50.
Painter::Painter(int width, int height, float designWidth)
    : width_(std::max(1, width)), height_(std::max(1, height)), scale_(float(width_) / designWidth),
      designHeight_(float(height_) / scale_), buffer_(std::size_t(width_) * std::size_t(height_) * 4, 0.0f) {}

// Replaces the previous rotation instead of adding to it. With y down, positive degrees turn
// clockwise on screen, the opposite of Arc's angles. The pivot also serves as the centre for
// SetScale.
void Painter::SetRotation(float degrees, Vec2 about) {
  float r = degrees * Pi / 180;
  cos_ = std::cos(r);
  sin_ = std::sin(r);
  about_ = about;
}

// The outline is not part of the transform and stays on.
void Painter::ResetTransform() {
  cos_ = 1, sin_ = 0, zoom_ = 1;
  about_ = offset_ = {};
}

// Scales about the pivot, rotates, then shifts, so the offset itself is neither scaled nor
// rotated.
Vec2 Painter::Forward(Vec2 p) const {
  Vec2 d = (p - about_) * zoom_;
  return Vec2{about_.x + d.x * cos_ - d.y * sin_, about_.y + d.x * sin_ + d.y * cos_} + offset_;
}

// Undoes Forward's steps in reverse order. The two must change together, or shapes get clipped by
// a pixel box that no longer fits them.
Vec2 Painter::Inverse(Vec2 p) const {
  Vec2 d = (p - offset_ - about_) * (1 / zoom_);
  return {about_.x + d.x * cos_ + d.y * sin_, about_.y - d.x * sin_ + d.y * cos_};
}

static Color Mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The point is in untransformed design units, so gradients move and turn with their shape.
Color Painter::Evaluate(const Paint& paint, Vec2 p) {
  switch (paint.kind) {
  case Paint::Solid:
    return paint.a;
  case Paint::Linear: {
    Vec2 axis = paint.to - paint.from;
    float len2 = axis.x * axis.x + axis.y * axis.y;
    Vec2 rel = p - paint.from;
    // Projects the point onto the axis: from (0,0) to (0,50), the point (7,25) gives 1250 / 2500 =
    // 0.5. Coinciding ends give colour a.
    return Mix(paint.a, paint.b, len2 > 0 ? (rel.x * axis.x + rel.y * axis.y) / len2 : 0);
  }
  case Paint::Radial: {
    float radius = Vec2::Distance(paint.from, paint.to);
    return Mix(paint.a, paint.b, radius > 0 ? Vec2::Distance(p, paint.from) / radius : 0);
  }
  }
  return paint.a;
}

// Source-over on premultiplied values. There is no bounds check here; Raster clips px and py to
// the picture.
void Painter::Blend(int px, int py, Color c, float cover) {
  float* dst = &buffer_[(std::size_t(py) * std::size_t(width_) + std::size_t(px)) * 4];
  float a = c.a * cover;
  dst[0] = c.r * a + dst[0] * (1 - a);
  dst[1] = c.g * a + dst[1] * (1 - a);
  dst[2] = c.b * a + dst[2] * (1 - a);
  dst[3] = a + dst[3] * (1 - a);
}

Picture Painter::Finish(Color tint) const {
  Picture pic;
  pic.width = width_;
  pic.height = height_;
  pic.rgba.resize(buffer_.size());
  auto byte = [](float v) { return std::uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  for (std::size_t i = 0; i < buffer_.size(); i += 4) {
    float a = buffer_[i + 3];
    // Divides the alpha back out; nearly transparent pixels become black instead of dividing by
    // zero.
    float inv = a > 1e-6f ? 1 / a : 0;
    pic.rgba[i] = byte(buffer_[i] * inv * tint.r);
    pic.rgba[i + 1] = byte(buffer_[i + 1] * inv * tint.g);
    pic.rgba[i + 2] = byte(buffer_[i + 2] * inv * tint.b);
    pic.rgba[i + 3] = byte(a * tint.a);
  }
  return pic;
}

float Painter::SdSegment(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 pa = p - a, ba = b - a;
  float len2 = ba.x * ba.x + ba.y * ba.y;
  // Clamping keeps the nearest point between the ends; a segment of no length is measured as a
  // point.
  float h = len2 > 0 ? std::clamp((pa.x * ba.x + pa.y * ba.y) / len2, 0.0f, 1.0f) : 0;
  return (pa - ba * h).Length();
}

float Painter::SdPolygon(Vec2 p, const std::vector<Vec2>& v) {
  if (v.size() < 3) return 1e9f;
  float d = 1e9f, s = 1;
  for (std::size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
    d = std::min(d, SdSegment(p, v[j], v[i]));
    bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y;
    float cross = (v[j].x - v[i].x) * (p.y - v[i].y) - (v[j].y - v[i].y) * (p.x - v[i].x);
    bool c3 = cross > 0;
    // Each edge crossed on one side of the point flips the sign, so an odd count means inside,
    // whichever way the vertices wind. The half-open height test counts a shared vertex once.
    if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  }
  return s * d;
}

float Painter::SdEllipse(Vec2 p, Vec2 c, float rx, float ry) {
  // first-order distance: the implicit function over its gradient, exact enough for edges
  Vec2 q{(p.x - c.x) / rx, (p.y - c.y) / ry};
  float k0 = q.Length();
  Vec2 q2{(p.x - c.x) / (rx * rx), (p.y - c.y) / (ry * ry)};
  float k1 = q2.Length();
  // The gradient vanishes at the centre, so the smaller radius stands in for the depth.
  if (k1 < 1e-6f) return -std::min(rx, ry);
  return k0 * (k0 - 1) / k1;
}

float Painter::SdRoundRect(Vec2 p, float x, float y, float w, float h, float radius) {
  radius = std::min({radius, w / 2, h / 2});
  Vec2 c{x + w / 2, y + h / 2};
  // Folds the point into one quadrant, measured from the corner circle's centre. For a 100 by 40
  // box at the origin with radius 10, (95,35) gives (5,5), and 7.07 - 10 = -2.93 is inside.
  float qx = std::abs(p.x - c.x) - w / 2 + radius, qy = std::abs(p.y - c.y) - h / 2 + radius;
  float outside = Vec2{std::max(qx, 0.0f), std::max(qy, 0.0f)}.Length();
  return outside + std::min(std::max(qx, qy), 0.0f) - radius;
}

void Painter::Circle(Vec2 c, float r, const Paint& paint) {
  Fill([=](Vec2 p) { return Vec2::Distance(p, c) - r; }, c.x - r, c.y - r, c.x + r, c.y + r, paint);
}

void Painter::Ellipse(Vec2 c, float rx, float ry, const Paint& paint) {
  Fill([=](Vec2 p) { return SdEllipse(p, c, rx, ry); }, c.x - rx, c.y - ry, c.x + rx, c.y + ry, paint);
}

void Painter::RoundRect(float x, float y, float w, float h, float radius, const Paint& paint) {
  Fill([=](Vec2 p) { return SdRoundRect(p, x, y, w, h, radius); }, x, y, x + w, y + h, paint);
}

void Painter::Capsule(Vec2 a, Vec2 b, float r, const Paint& paint) {
  Fill([=](Vec2 p) { return SdSegment(p, a, b) - r; }, std::min(a.x, b.x) - r, std::min(a.y, b.y) - r,
       std::max(a.x, b.x) + r, std::max(a.y, b.y) + r, paint);
}

void Painter::Polygon(const std::vector<Vec2>& points, const Paint& paint) {
  if (points.size() < 3) return;
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (auto& v : points) x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
  // Capturing points by reference is fine because Fill finishes before this returns.
  Fill([&](Vec2 p) { return SdPolygon(p, points); }, x0, y0, x1, y1, paint);
}

// The radius runs along the middle of the band: r 20 and width 6 cover 17 to 23.
void Painter::Ring(Vec2 c, float r, float width, const Paint& paint) {
  float outer = r + width / 2;
  Fill([=](Vec2 p) { return std::abs(Vec2::Distance(p, c) - r) - width / 2; }, c.x - outer, c.y - outer, c.x + outer,
       c.y + outer, paint);
}

void Painter::Arc(Vec2 c, float r, float width, float fromDeg, float toDeg, const Paint& paint) {
  float a0 = fromDeg * Pi / 180, a1 = toDeg * Pi / 180;
  if (a1 < a0) std::swap(a0, a1);
  // The minus on the sine makes angles run counter-clockwise although y points down.
  Vec2 e0{c.x + r * std::cos(a0), c.y - r * std::sin(a0)};
  Vec2 e1{c.x + r * std::cos(a1), c.y - r * std::sin(a1)};
  float outer = r + width / 2;
  Fill(
      [=](Vec2 p) {
        float angle = std::atan2(-(p.y - c.y), p.x - c.x);
        // bring the angle into [a0, a0 + 2 pi)
        while (angle < a0) angle += 2 * Pi;
        while (angle >= a0 + 2 * Pi) angle -= 2 * Pi;
        // From 300 to 420 degrees, a point at 30 becomes 390 and lies within the span.
        if (angle <= a1) return std::abs(Vec2::Distance(p, c) - r) - width / 2;
        // Beyond the span the nearer end point counts, which rounds the ends.
        return std::min(Vec2::Distance(p, e0), Vec2::Distance(p, e1)) - width / 2;
      },
      c.x - outer, c.y - outer, c.x + outer, c.y + outer, paint);
}

} // namespace pondle::art
