/*
 * Paints the interface pictures as flat vector shapes: icons, a gift box, round and tick-box
 * controls, a badge, and the stretchable panels, buttons and bars. Icon, Gift, Round, TickBox and
 * Badge draw on a Painter the caller owns, in a space about 100 units wide with y growing
 * downwards, while NineSlice makes its own Painter and hands back a finished, tinted Picture. The
 * painter's outline and rotation stay in force from one shape to the next, so the order of calls
 * matters, and these methods clear the outline before they return. Later shapes cover earlier
 * ones, which is how seams are hidden.
 */
#include "art/SpriteArt.h"
#include <cmath>
#include <map>

namespace pondle::art {

static constexpr float Pi = 3.14159265f;
static Color Alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
// Up to 1, f scales the colour towards black; above 1, it mixes in white by f - 1, so 2 gives pure
// white and a larger f would overshoot. A channel of 0.5 becomes 0.4 at f = 0.8 and 0.65 at f =
// 1.3. Alpha is kept.
static Color Shade(Color c, float f) {
  if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
  float t = f - 1;
  return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}
static const Color Ink = Color::Hex(0x24304A);

// Walks round the centre in steps of Pi / points, taking the outer radius on even steps and the
// inner one on odd steps: 5 points give 10 corners, 36 degrees apart. The first corner is a tip in
// direction `turn`; the default points up because y grows downwards.
static std::vector<Vec2> Star(Vec2 c, float outer, float inner, int points, float turn = -Pi / 2) {
  std::vector<Vec2> v;
  for (int i = 0; i < points * 2; ++i) {
    float a = turn + float(i) * Pi / float(points), r = i % 2 ? inner : outer;
    v.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return v;
}

// The stems overlap the right side of each head, and the beam comes last, running from the left
// edge of one stem (44) to the right edge of the other (84) to cover both tops.
static void Note(Painter& p, Painter::Paint white) {
  p.Ellipse({36, 72}, 12, 9, white);
  p.Ellipse({70, 64}, 12, 9, white);
  p.RoundRect(44, 22, 6, 52, 3, white);
  p.RoundRect(78, 14, 6, 52, 3, white);
  p.Polygon({{44, 22}, {84, 12}, {84, 26}, {44, 36}}, white);
}

// One polygon, so the outline has no inner seam. It ends at x = 50, leaving the right half for the
// waves or the cross.
static void Speaker(Painter& p, Painter::Paint white) {
  p.Polygon({{14, 38}, {30, 38}, {50, 20}, {50, 80}, {30, 62}, {14, 62}}, white);
}

// Compares the name exactly and draws the matching icon. An unknown name draws nothing and returns
// false, so the caller can try something else.
bool SpriteArt::Icon(Painter& p, const std::string& icon) {
  Painter::Paint white = Painter::Solid(Color::White());
  // Default outline for the branches below; those that want flat details or another line width
  // change it themselves.
  p.SetOutline(4, Ink);
  if (icon == "combo") {
    // A violet badge with a loop drawn round three little dots: several caught at once. No monster
    // is square, violet or ringed, so the icon is never taken for one.
    p.RoundRect(8, 8, 84, 84, 22, Painter::Linear(Color::Hex(0xB18CFF), Color::Hex(0x6A3FD6), {0, 8}, {0, 92}));
    p.SetOutline(0, {});
    p.Ring({50, 52}, 29, 7, white);
    for (Vec2 c : {Vec2{50, 38}, Vec2{38, 60}, Vec2{62, 60}}) p.Circle(c, 8, Painter::Solid(Color::Hex(0xFFE066)));
    p.Ellipse({30, 22}, 10, 5, Painter::Solid(Alpha(Color::White(), 0.45f)));
  } else if (icon == "start") {
    // Round the first dot of an open line: where the line must come back to.
    p.SetOutline(3, Ink);
    p.Ring({50, 50}, 38, 10, Painter::Solid(Color::Hex(0xFF5C8A)));
    p.SetOutline(0, {});
    // Same radius as the pink ring but thinner, so it runs as a light stripe along the middle of
    // the band.
    p.Ring({50, 50}, 38, 3, Painter::Solid(Alpha(Color::White(), 0.7f)));
  } else if (icon == "hand") {
    // A hand pointing up, its fingertip at (38, 8): the guide's finger drawing a line. Drawn twice, once
    // outlined and once plain over it, so only the silhouette keeps an outline.
    Painter::Paint skin = Painter::Linear(Color::Hex(0xFFE6CC), Color::Hex(0xF2B98E), {0, 8}, {0, 94});
    auto hand = [&p, &skin] {
      p.Capsule({38, 17}, {38, 58}, 9.5f, skin);
      p.Capsule({51, 54}, {51, 64}, 9, skin);
      p.Capsule({63, 57}, {63, 68}, 8.5f, skin);
      p.Capsule({74, 62}, {74, 71}, 7.5f, skin);
      p.RoundRect(28, 54, 54, 40, 15, skin);
      p.Capsule({31, 74}, {17, 58}, 8, skin);
    };
    // The lambda holds the painter by reference, so each call uses the outline set at that moment.
    hand();
    p.SetOutline(0, {});
    hand();
    p.Ellipse({35, 22}, 3, 6, Painter::Solid(Alpha(Color::White(), 0.55f)));
  } else if (icon == "burst") {
    // The pop where a caught monster stood: a bright ring with sparks flying out.
    p.SetOutline(0, {});
    p.Ring({50, 50}, 30, 8, Painter::Solid(Alpha(Color::Hex(0xFFF6C2), 0.95f)));
    for (int i = 0; i < 8; ++i) {
      float a = float(i) * Pi / 4;
      Vec2 c{50 + 42 * std::cos(a), 50 + 42 * std::sin(a)};
      // Passing `a` as the turn makes one tip of each spark point straight out. For i = 0 the
      // spark sits at (92, 50) and its tip reaches (100, 50), the edge of the drawing space.
      p.Polygon(Star(c, 8, 3, 4, a), Painter::Solid(Color::Hex(i % 2 ? 0xFFD23F : 0xFFFFFF)));
    }
    // The gradient reaches zero alpha at the circle's own radius, so the glow fades out with no
    // visible rim.
    p.Circle({50, 50}, 14, Painter::Radial(Alpha(Color::White(), 0.9f), Alpha(Color::Hex(0xFFE066), 0), {50, 50}, 14));
  } else if (icon == "tick") {
    p.Capsule({18, 52}, {40, 74}, 9, Painter::Solid(Color::Hex(0x4CD964)));
    p.Capsule({40, 74}, {82, 26}, 9, Painter::Solid(Color::Hex(0x4CD964)));
    // The second stroke's outline cuts across the first at the corner. Repeating both strokes
    // without an outline paints over that seam and leaves only the outer contour.
    p.SetOutline(0, {});
    p.Capsule({18, 52}, {40, 74}, 9, Painter::Solid(Color::Hex(0x4CD964)));
    p.Capsule({40, 74}, {82, 26}, 9, Painter::Solid(Color::Hex(0x4CD964)));
    p.Capsule({22, 50}, {38, 66}, 2.5f, Painter::Solid(Alpha(Color::White(), 0.55f)));
  } else if (icon == "step") {
    p.Ellipse({44, 60}, 18, 26, Painter::Solid(Color::Hex(0x7FD8FF)));
    // Toes at x = 30, 40, 50 and 60, with y = 24, 22, 20 and 24: the i % 3 makes a shallow arch
    // that drops back at the last toe.
    for (int i = 0; i < 4; ++i)
      p.Circle({30 + float(i) * 10, 24 - float(i % 3) * 2}, 6, Painter::Solid(Color::Hex(0x7FD8FF)));
  } else if (icon == "star") {
    // Centred below 50 because a five-pointed star reaches further up than down: the top tip is at
    // y = 7, the lowest ones near 90.
    p.Polygon(Star({50, 53}, 46, 20, 5), Painter::Linear(Color::Hex(0xFFF08A), Color::Hex(0xF5A623), {0, 8}, {0, 96}));
    p.SetOutline(0, {});
    p.Ellipse({40, 40}, 7, 4, Painter::Solid(Alpha(Color::White(), 0.6f)));
  } else if (icon == "settings") {
    // The shape is a function that is negative inside. The cosine of 8a peaks eight times a turn,
    // giving eight teeth of radius 42 with gaps at 33. The max cuts out the hole: at distance 10
    // from the centre, -(10 - 13) = 3 is positive, hence outside. The bounds leave 4 units round
    // the teeth for the outline.
    p.Fill(
        [](Vec2 q) {
          float a = std::atan2(q.y - 50, q.x - 50);
          float teeth = std::cos(a * 8) > 0.3f ? 42.0f : 33.0f;
          float d = Vec2::Distance(q, {50, 50});
          return std::max(d - teeth, -(d - 13));
        },
        4, 4, 96, 96, white);
  } else if (icon == "leaderboard") {
    // The three bars differ in height but share a base at y = 88, so a change to a top must change
    // the height with it.
    p.RoundRect(16, 50, 22, 38, 3, white);
    p.RoundRect(39, 26, 22, 62, 3, Painter::Solid(Color::Hex(0xFFD54F)));
    p.RoundRect(62, 60, 22, 28, 3, white);
    p.SetOutline(0, {});
    p.Polygon(Star({50, 14}, 10, 4.5f, 5), Painter::Solid(Color::Hex(0xFFD54F)));
  } else if (icon == "play") {
    p.Polygon({{30, 16}, {84, 50}, {30, 84}}, white);
  } else if (icon == "close") {
    p.Capsule({24, 24}, {76, 76}, 8, white);
    p.Capsule({76, 24}, {24, 76}, 8, white);
    p.SetOutline(0, {});
    // Only the first stroke is repeated: that is enough to hide the second stroke's outline where
    // the two cross.
    p.Capsule({24, 24}, {76, 76}, 8, white);
  } else if (icon == "music/on" || icon == "music/off") {
    Note(p, white);
    if (icon == "music/off") p.Capsule({14, 14}, {86, 86}, 6, Painter::Solid(Color::Hex(0xE5534B)));
  } else if (icon == "sound/on" || icon == "sound/off") {
    Speaker(p, white);
    if (icon == "sound/on") {
      p.Arc({50, 50}, 18, 6, -45, 45, white);
      p.Arc({50, 50}, 32, 6, -45, 45, white);
    } else {
      p.Capsule({62, 36}, {86, 64}, 5, Painter::Solid(Color::Hex(0xE5534B)));
      p.Capsule({86, 36}, {62, 64}, 5, Painter::Solid(Color::Hex(0xE5534B)));
    }
  } else if (icon == "guide") {
    p.Arc({50, 36}, 18, 10, -90, 180, white);
    p.Capsule({50, 54}, {50, 62}, 5, white);
    p.Circle({50, 82}, 7, white);
  } else if (icon == "credits") {
    p.Circle({50, 22}, 9, white);
    p.RoundRect(40, 38, 20, 50, 6, white);
  } else if (icon == "quit") {
    // The end angle runs past 360 so that the sweep is 300 degrees, leaving a 60-degree gap in the
    // ring.
    p.Arc({50, 54}, 30, 9, 120, 420, white);
    p.Capsule({50, 12}, {50, 48}, 5.5f, white);
  } else if (icon == "clock") {
    p.Circle({50, 50}, 40, white);
    p.SetOutline(0, {});
    p.Capsule({50, 50}, {50, 24}, 4, Painter::Solid(Ink));
    p.Capsule({50, 50}, {68, 58}, 4, Painter::Solid(Ink));
    p.Circle({50, 50}, 5, Painter::Solid(Color::Hex(0xE5534B)));
  } else if (icon == "heart") {
    // The min joins two circles and a triangle into one shape, so the outline follows the whole
    // heart and not its parts. The point (50, 50) is exactly 20 from both circle centres, on their
    // edges, but lies within the triangle and so is filled.
    p.Fill(
        [](Vec2 q) {
          float d = std::min(Vec2::Distance(q, {34, 38}) - 20, Vec2::Distance(q, {66, 38}) - 20);
          return std::min(d, Painter::SdPolygon(q, {{16, 46}, {84, 46}, {50, 86}}));
        },
        10, 14, 90, 90, Painter::Linear(Color::Hex(0xFF7A8A), Color::Hex(0xD92B45), {0, 14}, {0, 88}));
    p.SetOutline(0, {});
    p.Ellipse({34, 32}, 7, 4, Painter::Solid(Alpha(Color::White(), 0.6f)));
  } else if (icon == "signin") {
    p.Circle({50, 32}, 18, white);
    // The max keeps only the part of the ellipse above y = 88, which gives shoulders with a flat
    // base.
    p.Fill([](Vec2 q) { return std::max(Painter::SdEllipse(q, {50, 88}, 34, 32), q.y - 88); }, 14, 54, 86, 88, white);
  } else {
    // The outline was set before the name was checked, so this exit has to clear it as well.
    p.SetOutline(0, {});
    return false;
  }
  p.SetOutline(0, {});
  return true;
}

// `angle` tilts the box about the middle of its base, (50, 90). The shadow is drawn before the
// rotation is set and so stays flat on the ground. Both the open and the closed path end with no
// outline and the transform reset.
void SpriteArt::Gift(Painter& p, float angle, bool open) {
  p.Ellipse({50, 92}, 32, 5, Painter::Solid(Alpha(Color::Black(), 0.25f)));
  p.SetRotation(angle, {50, 90});
  Color red = Color::Hex(0xE8524A), gold = Color::Hex(0xFFD54F);
  Color line = Color::Hex(0x6E1A16);
  p.SetOutline(3, line);
  p.RoundRect(20, 46, 60, 44, 5, Painter::Linear(Shade(red, 1.15f), Shade(red, 0.8f), {0, 46}, {0, 90}));
  p.SetOutline(0, {});
  p.RoundRect(44, 46, 12, 44, 0, Painter::Solid(gold));
  if (open) {
    p.Ellipse({50, 47}, 29, 5, Painter::Solid(Color::Hex(0x4A0F0C)));
    // The opened lid has the closed lid's size, 72 by 16, but is moved right and up and turned 28
    // degrees further than the box. Its gold band is centred on x = 76, the lid's own middle.
    p.SetRotation(angle + 28, {78, 40});
    p.SetOutline(3, line);
    p.RoundRect(40, 28, 72, 16, 4, Painter::Solid(Shade(red, 1.1f)));
    p.SetOutline(0, {});
    p.RoundRect(70, 28, 12, 16, 0, Painter::Solid(gold));
    // The sparkles stay upright and in place whatever the tilt of the box.
    p.ResetTransform();
    for (Vec2 s : {Vec2{30, 22}, Vec2{52, 12}, Vec2{40, 34}})
      p.Polygon(Star(s, 7, 2.5f, 4), Painter::Solid(Color::Hex(0xFFF59D)));
    return;
  }
  p.SetOutline(3, line);
  // Overhangs the box by 6 units on each side and overlaps its top by 4, so no gap shows between
  // them.
  p.RoundRect(14, 34, 72, 16, 4, Painter::Linear(Shade(red, 1.3f), red, {0, 34}, {0, 50}));
  p.SetOutline(0, {});
  p.RoundRect(44, 34, 12, 16, 0, Painter::Solid(gold));
  p.SetOutline(2.5f, Color::Hex(0x8A5A00));
  // The two loops of the bow are mirror images about x = 50, turned 30 degrees either way on top
  // of the box's tilt. The rotation then returns to the box's own before the knot covers the place
  // where they meet.
  p.SetRotation(angle - 30, {50, 30});
  p.Ellipse({36, 28}, 14, 8, Painter::Solid(gold));
  p.SetRotation(angle + 30, {50, 30});
  p.Ellipse({64, 28}, 14, 8, Painter::Solid(gold));
  p.SetRotation(angle, {50, 90});
  p.Circle({50, 31}, 6, Painter::Solid(Shade(gold, 1.2f)));
  p.SetOutline(0, {});
  p.RoundRect(24, 52, 14, 6, 3, Painter::Solid(Alpha(Color::White(), 0.35f)));
  p.ResetTransform();
}

// The grey disc lies 6 units lower than the white one and shows below it as a thick edge. It is
// drawn with whatever outline the painter already has, since none is set first.
void SpriteArt::Round(Painter& p) {
  p.Circle({50, 54}, 44, Painter::Solid(Color::Hex(0xAEB8C2)));
  p.SetOutline(2.5f, Color::Hex(0x8A949E));
  p.Circle({50, 48}, 44, Painter::Linear(Color::White(), Color::Hex(0xDCE3EA), {0, 4}, {0, 92}));
  p.SetOutline(0, {});
  p.Ellipse({50, 26}, 28, 12, Painter::Solid(Alpha(Color::White(), 0.7f)));
}

void SpriteArt::TickBox(Painter& p, bool on) {
  p.SetOutline(4, Color::Hex(0x8A6A3A));
  p.RoundRect(10, 10, 80, 80, 18, Painter::Linear(Color::White(), Color::Hex(0xF1E6D0), {0, 10}, {0, 90}));
  p.SetOutline(0, {});
  // The outline is already cleared here, so an empty box leaves the painter in the same state as a
  // ticked one.
  if (!on) return;
  p.SetOutline(3, Color::Hex(0x1E6B2E));
  p.Capsule({26, 50}, {44, 68}, 7, Painter::Solid(Color::Hex(0x4CD964)));
  p.Capsule({44, 68}, {76, 30}, 7, Painter::Solid(Color::Hex(0x4CD964)));
  p.SetOutline(0, {});
  // Covers the second stroke's outline where it crosses the first at the corner (44, 68).
  p.Capsule({26, 50}, {44, 68}, 7, Painter::Solid(Color::Hex(0x4CD964)));
}

void SpriteArt::Badge(Painter& p) {
  p.SetOutline(5, Color::White());
  // The gradient's centre is up and left of the disc's, so the badge looks lit from that side.
  p.Circle({50, 50}, 40, Painter::Radial(Color::Hex(0xFF7A70), Color::Hex(0xD63B30), {42, 40}, 48));
  p.SetOutline(0, {});
}

// Nine-slice pictures: drawn at a fixed size, stretched by the renderer.
bool SpriteArt::NineSlice(const std::string& name, Color tint, Picture& out) {
  static const std::map<std::string, unsigned> buttons = {{"ui/button", 0x5CC84E},        {"ui/button/green", 0x5CC84E},
                                                          {"ui/button/orange", 0xFF9F2E}, {"ui/button/blue", 0x3E9BE8},
                                                          {"ui/button/red", 0xE5534B},    {"ui/button/grey", 0x9AA4AE}};
  // `out` is written only when a name matches. The tint goes in at Finish, over the finished
  // drawing, so it colours highlights and edges too.
  auto button = buttons.find(name);
  if (button != buttons.end()) {
    Color c = Color::Hex(button->second);
    Painter p(96, 96, 96);
    // The dark base ends at y = 95 and the face at 88, so a 7-unit lip shows below the button.
    p.RoundRect(1, 8, 94, 87, 30, Painter::Solid(Shade(c, 0.6f)));
    p.SetOutline(2, Shade(c, 0.45f));
    p.RoundRect(2, 2, 92, 86, 30, Painter::Linear(Shade(c, 1.3f), c, {0, 2}, {0, 88}));
    p.SetOutline(0, {});
    p.RoundRect(10, 7, 76, 30, 15, Painter::Solid(Alpha(Color::White(), 0.35f)));
    out = p.Finish(tint);
    // The border must contain the rounded corners and the ends of the highlight, or they would
    // stretch. With 40 on each side of 96, a middle strip of 16 is left to stretch.
    out.slice = 40;
    out.sliceUnits = 36;
    return true;
  }
  if (name == "ui/panel" || name == "ui/panel/dark") {
    bool dark = name == "ui/panel/dark";
    Painter p(96, 96, 96);
    if (dark) {
      p.RoundRect(2, 2, 92, 92, 28, Painter::Solid(Alpha(Color::Hex(0x0E2238), 0.84f)));
    } else {
      p.RoundRect(1, 5, 94, 90, 30, Painter::Solid(Alpha(Color::Black(), 0.25f)));
      p.SetOutline(4, Color::Hex(0xC9964E));
      p.RoundRect(3, 3, 90, 88, 28, Painter::Linear(Color::Hex(0xFFF9EA), Color::Hex(0xFBE9C4), {0, 3}, {0, 91}));
      p.SetOutline(0, {});
      p.Fill([](Vec2 q) { return std::abs(Painter::SdRoundRect(q, 9, 9, 78, 76, 22)) - 1.2f; }, 7, 7, 89, 87,
             Painter::Solid(Alpha(Color::Hex(0xE2C38A), 0.8f)));
    }
    out = p.Finish(tint);
    out.slice = 40;
    out.sliceUnits = 40;
    return true;
  }
  if (name == "ui/bar/back" || name == "ui/bar/fill") {
    Painter p(96, 48, 96);
    if (name == "ui/bar/back") {
      p.RoundRect(1, 1, 94, 46, 23, Painter::Solid(Alpha(Color::Hex(0x0B1A2A), 0.55f)));
      p.RoundRect(3, 3, 90, 10, 5, Painter::Solid(Alpha(Color::Black(), 0.25f)));
    } else {
      // Kept white to light grey because the tint multiplies it, so the tint decides the bar's
      // colour.
      p.RoundRect(3, 3, 90, 42, 21, Painter::Linear(Color::White(), Color::Hex(0xD8DEE6), {0, 3}, {0, 45}));
      p.RoundRect(10, 7, 76, 12, 6, Painter::Solid(Alpha(Color::White(), 0.8f)));
    }
    out = p.Finish(tint);
    // Matches the radius of the round ends; of the 48 rows, 2 remain between the borders.
    out.slice = 23;
    out.sliceUnits = 14;
    return true;
  }
  if (name == "ui/ribbon") {
    Painter p(96, 96, 96);
    Color red = Color::Hex(0xE5534B);
    p.RoundRect(0, 14, 96, 76, 14, Painter::Solid(Shade(red, 0.6f)));
    p.SetOutline(2.5f, Shade(red, 0.45f));
    p.RoundRect(1, 6, 94, 78, 14, Painter::Linear(Shade(red, 1.25f), red, {0, 6}, {0, 84}));
    p.SetOutline(0, {});
    p.RoundRect(8, 12, 80, 16, 8, Painter::Solid(Alpha(Color::White(), 0.3f)));
    out = p.Finish(tint);
    out.slice = 32;
    out.sliceUnits = 28;
    return true;
  }
  if (name == "ui/shade") {
    Painter p(8, 8, 8);
    // Reaches 1 unit past the picture on every side, so the rectangle's edges fall outside and the
    // shade has the same strength right up to the border.
    p.RoundRect(-1, -1, 10, 10, 0, Painter::Solid(Alpha(Color::Hex(0x061320), 0.62f)));
    out = p.Finish(tint);
    return true;
  }
  return false;
}

} // namespace pondle::art
