/*
 * Paints the dots, the hazards, the still obstacles, the backdrops and the logo onto a Painter
 * that the caller creates and finishes. Shapes go down back to front in units that take the canvas
 * as 100 wide, so the order of calls decides what covers what. Outline and transform are state
 * held by the Painter: they stay in force for later shapes, which is why the methods keep clearing
 * them. The logo borrows Monster from the creature code and places it with a transform.
 */
#include "art/SpriteArt.h"
#include <cmath>

namespace pondle::art {

static Color Alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }

void SpriteArt::Dot(Painter& p) {
  // near white so the board's tint gives the colour; the rim and shine survive any tint
  p.Circle({50, 54}, 34, Painter::Solid(Alpha(Color::Black(), 0.18f)));
  // The shadow is painted before the outline is switched on, so it stays soft. It reaches down to
  // y 88 and the body to 83, which leaves a crescent showing below.
  p.SetOutline(3, Color::Hex(0x9AA4AE));
  p.Circle({50, 50}, 33, Painter::Radial(Color::White(), Color::Hex(0xC9D1DA), {40, 38}, 46));
  p.SetOutline(0, {});
  p.Ellipse({40, 36}, 11, 7, Painter::Solid(Alpha(Color::White(), 0.9f)));
}

// Even frames glow at 0.5 and odd ones at 0.7, so the halo pulses every other frame while the
// sparks move on every frame.
void SpriteArt::Thunder(Painter& p, int frame) {
  // bigger and darker than a plain dot, so a charged dot reads at a glance
  float glow = 0.5f + 0.2f * float(frame % 2);
  // The fade reaches zero alpha at radius 50, the edge of the circle itself, so the halo shows no
  // rim.
  p.Circle({50, 50}, 50,
           Painter::Radial(Alpha(Color::Hex(0x7FE7FF), glow), Alpha(Color::Hex(0x7FE7FF), 0), {50, 50}, 50));
  p.SetOutline(3.5f, Color::Hex(0x10243F));
  p.Circle({50, 50}, 38, Painter::Radial(Color::Hex(0x3A6FB0), Color::Hex(0x142B55), {42, 40}, 46));
  p.SetOutline(2.5f, Color::Hex(0x7A4A00));
  p.SetRotation(0, {50, 50});
  // The bolt's points span y 22 to 78. Enlarged 1.3 times about {50, 50} they span 13.6 to 86.4,
  // just within the disc's 12 to 88.
  p.SetScale(1.3f);
  p.Polygon({{55, 22}, {36, 53}, {48, 53}, {42, 78}, {64, 44}, {52, 44}, {60, 22}},
            Painter::Linear(Color::Hex(0xFFF59D), Color::Hex(0xFFC107), {0, 22}, {0, 78}));
  // Without this the sparks below would be enlarged as well and pushed outwards.
  p.ResetTransform();
  p.SetOutline(0, {});
  // sparks jump around the rim from frame to frame
  for (int i = 0; i < 3; ++i) {
    // Sparks stand 2.1 radians apart, close to a third of a turn, and each frame moves them on by
    // 0.9. Spark 0 of frame 0 has a = 0 and so is centred on {92, 50}.
    float a = float(frame) * 0.9f + float(i) * 2.1f;
    Vec2 c{50 + 42 * std::cos(a), 50 + 42 * std::sin(a)};
    Vec2 d{std::cos(a + 1.4f) * 6, std::sin(a + 1.4f) * 6};
    Vec2 out{std::cos(a) * 5, std::sin(a) * 5};
    Color spark = Color::Hex(0xFFFDE7);
    p.Capsule(c - d, c + out * 0.5f, 2, Painter::Solid(spark));
    p.Capsule(c + out * 0.5f, c + d + out, 2, Painter::Solid(spark));
  }
}

// height scales the spikes from a fixed base at y 84, and a negative glint means no sparkle. The
// middle spike is 66 tall: at height 1 its tip is at y 16, at 0.25 it is at 65.5.
void SpriteArt::Thorns(Painter& p, float height, int glint) {
  p.Ellipse({50, 84}, 36, 10, Painter::Solid(Color::Hex(0x4E3B2A)));
  p.Ellipse({50, 82}, 32, 7, Painter::Solid(Color::Hex(0x6B5238)));
  struct Spike {
    float x, w, h;
  };
  // The middle spike comes last so that it overlaps both side spikes, which makes the index order
  // left, right, middle.
  const Spike spikes[] = {{30, 13, 46}, {70, 13, 46}, {50, 16, 66}};
  int index = 0;
  for (auto& s : spikes) {
    float top = 82 - s.h * height;
    p.SetOutline(2.5f, Color::Hex(0x2A1A33));
    // The gradient starts at the current tip, so a half-risen spike still shows the full range
    // from light to dark.
    p.Polygon({{s.x - s.w, 84}, {s.x, top}, {s.x + s.w, 84}},
              Painter::Linear(Color::Hex(0xD9C2EC), Color::Hex(0x5B3A6E), {0, top}, {0, 84}));
    p.SetOutline(0, {});
    p.Polygon({{s.x - 2, 80}, {s.x, top + 6}, {s.x + 3, 80}}, Painter::Solid(Alpha(Color::White(), 0.35f)));
    // Glint 0 lights indices 0 and 2, the left and middle tips; glint 1 lights index 1, the right
    // tip. Alternating the two makes the tips twinkle in turn.
    if (glint >= 0 && (index + glint) % 2 == 0) {
      Vec2 c{s.x, top + 2};
      p.Polygon({{c.x, c.y - 8},
                 {c.x + 2, c.y - 2},
                 {c.x + 8, c.y},
                 {c.x + 2, c.y + 2},
                 {c.x, c.y + 8},
                 {c.x - 2, c.y + 2},
                 {c.x - 8, c.y},
                 {c.x - 2, c.y - 2}},
                Painter::Solid(Color::Hex(0xFFF3FF)));
    }
    ++index;
  }
}

void SpriteArt::Block(Painter& p, int kind) {
  p.Ellipse({50, 90}, 34, 6, Painter::Solid(Alpha(Color::Black(), 0.25f)));
  // Draw passes the zero-based kind, so Ob02 arrives as 1 and is the rock, and Ob06 arrives as 5
  // and takes the default. Kind 0 goes to Thorns instead.
  switch (kind) {
  case 1: // rock
    p.SetOutline(3, Color::Hex(0x3D444C));
    p.Polygon({{16, 84}, {12, 58}, {26, 30}, {50, 18}, {76, 26}, {90, 52}, {86, 84}},
              Painter::Linear(Color::Hex(0xB5BEC8), Color::Hex(0x6E7883), {0, 18}, {0, 84}));
    p.SetOutline(0, {});
    p.Polygon({{26, 34}, {50, 22}, {72, 30}, {54, 44}, {32, 46}}, Painter::Solid(Alpha(Color::White(), 0.3f)));
    p.Capsule({58, 56}, {70, 68}, 1.5f, Painter::Solid(Color::Hex(0x4E5660)));
    p.Capsule({30, 62}, {40, 58}, 1.5f, Painter::Solid(Color::Hex(0x4E5660)));
    break;
  case 2: // stump
    p.SetOutline(3, Color::Hex(0x4A2E18));
    p.RoundRect(20, 34, 60, 52, 8, Painter::Linear(Color::Hex(0x9C6A3E), Color::Hex(0x6E4526), {20, 0}, {80, 0}));
    // The cut face is as wide as the trunk, x 20 to 80, and centred on its top edge, so it hides
    // the trunk's rounded upper corners.
    p.Ellipse({50, 34}, 30, 12, Painter::Solid(Color::Hex(0xE2B07A)));
    p.SetOutline(0, {});
    p.Ring({50, 34}, 18, 2, Painter::Solid(Color::Hex(0xB8834F)));
    p.Ring({50, 34}, 9, 2, Painter::Solid(Color::Hex(0xB8834F)));
    p.Capsule({34, 50}, {34, 78}, 1.5f, Painter::Solid(Color::Hex(0x5A3820)));
    p.Capsule({62, 52}, {62, 80}, 1.5f, Painter::Solid(Color::Hex(0x5A3820)));
    p.Ellipse({70, 40}, 6, 4, Painter::Solid(Color::Hex(0x6CCB5F)));
    break;
  case 3: // crystal
    p.SetOutline(2.5f, Color::Hex(0x1D5F7A));
    p.Polygon({{20, 86}, {18, 54}, {28, 40}, {38, 54}, {38, 86}},
              Painter::Linear(Color::Hex(0xB3F0FF), Color::Hex(0x3FB6DA), {18, 0}, {38, 0}));
    p.Polygon({{62, 86}, {62, 50}, {72, 36}, {82, 50}, {82, 86}},
              Painter::Linear(Color::Hex(0xB3F0FF), Color::Hex(0x3FB6DA), {62, 0}, {82, 0}));
    // Painted after the side crystals because it overlaps both by two units, at x 36 to 38 and 62
    // to 64.
    p.Polygon({{36, 88}, {36, 34}, {50, 12}, {64, 34}, {64, 88}},
              Painter::Linear(Color::Hex(0xD9F8FF), Color::Hex(0x4FC3E8), {36, 0}, {64, 0}));
    p.SetOutline(0, {});
    p.Polygon({{42, 84}, {42, 36}, {50, 22}, {50, 84}}, Painter::Solid(Alpha(Color::White(), 0.4f)));
    break;
  case 4: // crate
    p.SetOutline(3, Color::Hex(0x5A3512));
    p.RoundRect(16, 20, 68, 68, 6, Painter::Linear(Color::Hex(0xE0A458), Color::Hex(0xB37232), {0, 20}, {0, 88}));
    p.SetOutline(0, {});
    p.RoundRect(22, 26, 56, 56, 3, Painter::Solid(Color::Hex(0xC98A44)));
    p.Capsule({26, 30}, {74, 78}, 5, Painter::Solid(Color::Hex(0xE6B06A)));
    p.Capsule({26, 30}, {74, 78}, 1.2f, Painter::Solid(Color::Hex(0x8A5522)));
    for (float y : {22.0f, 82.0f}) p.RoundRect(16, y - 2, 68, 6, 2, Painter::Solid(Color::Hex(0x8A5522)));
    break;
  default: // bush
    p.SetOutline(3, Color::Hex(0x1E5A28));
    // Every circle carries its own outline and its own highlight, offset up and to the left, so
    // the overlaps read as separate clumps of leaves.
    for (Vec2 c : {Vec2{30, 64}, Vec2{70, 64}, Vec2{50, 44}, Vec2{36, 44}, Vec2{64, 44}, Vec2{50, 70}})
      p.Circle(c, 20, Painter::Radial(Color::Hex(0x8EDB6A), Color::Hex(0x2F8F3A), {c.x - 6, c.y - 8}, 28));
    p.SetOutline(0, {});
    for (Vec2 c : {Vec2{38, 50}, Vec2{62, 58}, Vec2{52, 36}}) p.Circle(c, 4, Painter::Solid(Color::Hex(0xE5534B)));
    break;
  }
}

// Distances are negative inside a shape, so max(d, -notch) keeps the disc and removes the wedge.
// With r = 10 and no rotation, a point 5 to the right of c has d = -5 and notch = -1.4; the result
// is 1.4, outside, and the point stays unpainted.
static void LilyPad(Painter& p, Vec2 c, float r, float rotation) {
  p.SetRotation(rotation, c);
  p.Fill(
      [=](Vec2 q) {
        float d = Vec2::Distance(q, c) - r;
        // the notch of the pad
        float notch = Painter::SdPolygon(q, {c, {c.x + r * 1.2f, c.y - r * 0.35f}, {c.x + r * 1.2f, c.y + r * 0.35f}});
        return std::max(d, -notch);
      },
      c.x - r, c.y - r, c.x + r, c.y + r, Painter::Radial(Color::Hex(0x7FCF5A), Color::Hex(0x3E8E3A), c, r));
  // The vein runs away from the notch and is painted under the same rotation, so the two stay
  // opposite at any angle.
  p.Capsule(c, {c.x - r * 0.7f, c.y}, r * 0.03f, Painter::Solid(Color::Hex(0x5BAE48)));
  p.ResetTransform();
}

void SpriteArt::Backdrop(Painter& p, int which) {
  float h = p.DesignHeight();
  if (which == 0) {
    p.RoundRect(-1, -1, 102, h + 2, 0, Painter::Linear(Color::Hex(0x2E95A8), Color::Hex(0x145069), {0, 0}, {0, h}));
    for (int i = 0; i < 9; ++i) {
      // Multiplying and taking remainders scatters the rings without random numbers, so each
      // drawing is identical. For i = 2, x is 74 and y is 9/97 of the height.
      float x = float((i * 37) % 100), y = h * float((i * 53) % 97) / 97.0f;
      p.Ring({x, y}, 6 + float(i % 3) * 4, 0.8f, Painter::Solid(Alpha(Color::White(), 0.07f)));
      p.Ring({x, y}, 11 + float(i % 3) * 5, 0.6f, Painter::Solid(Alpha(Color::White(), 0.05f)));
    }
    LilyPad(p, {4, 10}, 12, 30);
    LilyPad(p, {98, 26}, 9, 200);
    // Measured from the bottom, so these pads keep their distance to the lower edge whatever the
    // height.
    LilyPad(p, {2, h - 12}, 13, -40);
    LilyPad(p, {96, h - 30}, 10, 150);
    p.Circle({98, h - 44}, 3, Painter::Solid(Color::Hex(0xFFB3D1)));
    return;
  }
  // menu and splash: a bright sky over the pond
  Color top = which == 1 ? Color::Hex(0x8ED8F8) : Color::Hex(0x6CC6EE);
  // The sky fills the whole canvas, but its gradient ends at 0.55 of the height, where the water
  // painted later begins.
  p.RoundRect(-1, -1, 102, h + 2, 0, Painter::Linear(top, Color::Hex(0xDDF6FF), {0, 0}, {0, h * 0.55f}));
  p.Circle({78, h * 0.14f}, 26,
           Painter::Radial(Alpha(Color::Hex(0xFFF8D0), 0.9f), Alpha(Color::Hex(0xFFF8D0), 0), {78, h * 0.14f}, 26));
  p.Circle({78, h * 0.14f}, 9, Painter::Solid(Color::Hex(0xFFF1A8)));
  for (Vec2 c : {Vec2{18, 0.1f * h}, Vec2{30, 0.09f * h}, Vec2{24, 0.12f * h}})
    p.Ellipse(c, 12, 5, Painter::Solid(Alpha(Color::White(), 0.85f)));
  // The waterline anchors the ripples, reeds and upper pads; moving it moves them all.
  float water = h * 0.55f;
  p.RoundRect(-1, water, 102, h - water + 2, 0,
              Painter::Linear(Color::Hex(0x4FB8C9), Color::Hex(0x1E6F8C), {0, water}, {0, h}));
  p.RoundRect(-1, water, 102, 1.2f, 0, Painter::Solid(Alpha(Color::White(), 0.5f)));
  for (int i = 0; i < 6; ++i) {
    float x = float((i * 41) % 100), y = water + (h - water) * float((i * 29) % 89) / 89.0f;
    p.Ellipse({x, y}, 10 + float(i % 3) * 3, 2.5f, Painter::Solid(Alpha(Color::White(), 0.12f)));
  }
  // reeds at the sides
  for (int i = 0; i < 5; ++i) {
    // Reeds start 6 units below the waterline and lean inwards by one. The remainders vary their
    // height: 20 or 28 above the water on the left, 16, 22 or 28 on the right.
    float x = 2 + float(i) * 3.5f;
    p.Capsule({x, water + 6}, {x + 1, water - 20 - float(i % 2) * 8}, 0.9f, Painter::Solid(Color::Hex(0x3F8F3A)));
    float x2 = 98 - float(i) * 3.5f;
    p.Capsule({x2, water + 6}, {x2 - 1, water - 16 - float(i % 3) * 6}, 0.9f, Painter::Solid(Color::Hex(0x3F8F3A)));
  }
  // The brown heads belong to the second reed on each side, at x 5.5 and 94.5, and must follow if
  // the reed spacing changes.
  p.Capsule({5.5f, water - 26}, {5.5f, water - 18}, 1.6f, Painter::Solid(Color::Hex(0x7A4A2A)));
  p.Capsule({94.5f, water - 20}, {94.5f, water - 13}, 1.6f, Painter::Solid(Color::Hex(0x7A4A2A)));
  LilyPad(p, {18, water + 30}, 11, 20);
  LilyPad(p, {84, water + 52}, 13, 160);
  LilyPad(p, {40, h - 14}, 10, -70);
  p.Circle({84, water + 46}, 3, Painter::Solid(Color::Hex(0xFFB3D1)));
}

void SpriteArt::Logo(Painter& p) {
  // water rings, a lily pad seen at a slant, and a monster sitting on it
  p.Ellipse({50, 80}, 48, 17, Painter::Solid(Alpha(Color::Hex(0x3FA7C0), 0.9f)));
  p.Fill(
      [](Vec2 q) {
        return std::abs(Painter::SdEllipse(q, {50, 80}, 44, 15)) - 0.8f;
      },
      4, 63, 96, 97, Painter::Solid(Alpha(Color::White(), 0.55f)));
  p.SetOutline(2, Color::Hex(0x2E6B2A));
  p.Fill(
      [](Vec2 q) {
        float pad = Painter::SdEllipse(q, {50, 78}, 38, 13);
        float notch = Painter::SdPolygon(q, {{50, 78}, {92, 70}, {92, 84}});
        return std::max(pad, -notch);
      },
      12, 65, 88, 91, Painter::Radial(Color::Hex(0x8EDB6A), Color::Hex(0x3E8E3A), {44, 74}, 40));
  // Monster paints its ground shadow before it sets an outline, so the pad's green outline has to
  // be off by now.
  p.SetOutline(0, {});
  // Monster draws in its usual coordinates and leaves the transform alone. Shrunk about {50, 60}
  // and raised by 2, its shadow moves from y 92 to about 79, near the pad's centre at 78.
  p.SetScale(0.66f);
  p.SetRotation(0, {50, 60});
  p.SetOffset({0, -2});
  Monster(p, 0, Face::Front);
  p.ResetTransform();
  p.Circle({84, 62}, 5, Painter::Solid(Color::Hex(0xFFB3D1)));
  p.Circle({84, 62}, 2, Painter::Solid(Color::Hex(0xFFE066)));
}

} // namespace pondle::art
