/*
 * Paints the monsters, the bonus monsters and the saws from circles, polygons and distance
 * functions. Monster looks up a colour and a silhouette by kind, paints the body over its ears,
 * horns or limbs, and leaves the face to Eyes, which Bonus also uses; Saw has a small face of its
 * own. All shades derive from one base colour through Shade, so changing that colour carries the
 * outline and body gradient along. The outline is Painter state: details switch it off, and it
 * must be back on before the next outlined part.
 */
#include "art/SpriteArt.h"
#include <cmath>

namespace pondle::art {

static constexpr float Pi = 3.14159265f;

static Color Shade(Color c, float f) { // f < 1 darkens, f > 1 lightens towards white
  // A channel of 0.5 becomes 0.21 at f = 0.42, and one of 0.4 becomes 0.61 at f = 1.35. Channels
  // in 0 to 1 stay there as long as f is between 0 and 2.
  if (f <= 1) return {c.r * f, c.g * f, c.b * f, c.a};
  float t = f - 1;
  return {c.r + (1 - c.r) * t, c.g + (1 - c.g) * t, c.b + (1 - c.b) * t, c.a};
}
static Color Alpha(Color c, float a) { return {c.r, c.g, c.b, a}; }
static const Color Ink = Color::Hex(0x1F1B2E);

// One look per catchable kind: body colour and silhouette, so kinds differ in colour and shape.
enum Shape { Blob, Horn, Cat, Spiky, Ghost, Bunny, Antennae, Box, Bear, Drop, Jelly, Cyclops };
// One row of the table below. The colour is a 0xRRGGBB value that Monster passes to Color::Hex.
struct Look {
  unsigned colour;
  Shape shape;
};
// The position in the table is the kind, so "monster/M03" is entry 2, the Cat. A new row also
// needs the 12 in Monster and the count that Draw gives KindIndex to grow; reordering rows changes
// which picture a name shows.
static const Look Looks[12] = {{0x6CCB5F, Blob},  {0x4A90E2, Horn},  {0xF27BB5, Cat},      {0xF5A142, Spiky},
                               {0x9B6BD6, Ghost}, {0xF4D03F, Bunny}, {0xE5534B, Antennae}, {0x2EC4B6, Box},
                               {0xB07A4F, Bear},  {0xB8E04A, Drop},  {0x5BC8F0, Jelly},    {0xD14FD1, Cyclops}};

static Painter::Paint BodyPaint(Color body) {
  // The light spot is fixed on the canvas, not on each shape, so ears and body painted with the
  // same fill look lit from one side.
  return Painter::Radial(Shade(body, 1.35f), Shade(body, 0.78f), {40, 40}, 54);
}

// Where the face looks: the eyes move a little, the pupils more.
static Vec2 FaceShift(int face) {
  // The numbers are those of SpriteArt::Face: 1 right, 2 up, 3 down. Front and Blink take the
  // default. The parameter is an int because that enum is private and a free function cannot name
  // it.
  switch (face) {
  case 1:
    return {6, 0};
  case 2:
    return {0, -5};
  case 3:
    return {0, 4};
  default:
    return {0, 0};
  }
}
// Added on top of FaceShift, so looking right moves a normal pupil 10.5 units in all. At rest the
// pupils sit one unit low.
static Vec2 PupilShift(int face) {
  switch (face) {
  case 1:
    return {4.5f, 0.5f};
  case 2:
    return {0, -4.5f};
  case 3:
    return {0, 4};
  default:
    return {0, 1};
  }
}

// centre is the resting point of the face, and spread is half the distance between two eyes,
// unused for the eye of a single-eyed face. With centre {50, 56}, spread 12 and Right, the eyes
// are at x 44 and 68 and the pupils at 48.5 and 72.5. The outline is off on return.
void SpriteArt::Eyes(Painter& p, Face face, Vec2 centre, float spread, bool single) {
  int f = int(face);
  Vec2 shift = FaceShift(f);
  Vec2 c = centre + shift;
  std::vector<Vec2> eyes;
  if (single)
    eyes = {c};
  else
    eyes = {{c.x - spread, c.y}, {c.x + spread, c.y}};
  float rx = single ? 13 : 8.5f, ry = single ? 14 : 10.5f;
  p.SetOutline(0, {});
  for (auto e : eyes) {
    // A closed eye is a single curved stroke without white or pupil. The outline is already off
    // here, so the stroke gets no border.
    if (face == Face::Blink) {
      p.Arc({e.x, e.y - 1}, rx * 0.8f, 3.2f, 200, 340, Painter::Solid(Ink));
      continue;
    }
    p.SetOutline(1.8f, Ink);
    p.Ellipse(e, rx, ry, Painter::Solid(Color::White()));
    p.SetOutline(0, {});
    Vec2 pupil = e + PupilShift(f) * (single ? 1.3f : 1.0f);
    float pr = single ? 7.5f : 5.2f;
    p.Circle(pupil, pr, Painter::Solid(Ink));
    // The shine is placed and sized in proportion to the pupil and moves with it, so it suits both
    // eye sizes.
    p.Circle(pupil + Vec2{-pr * 0.35f, -pr * 0.4f}, pr * 0.38f, Painter::Solid(Color::White()));
  }
  // mouth and cheeks follow the eyes; seen from behind-up nothing but a small mouth
  Vec2 mouth = centre + shift * 0.8f + Vec2{0, single ? 20.0f : 15.0f};
  // Up shows neither mouth nor cheeks. Otherwise the mouth follows at 0.8 of the eyes' shift: for
  // two eyes centred on {50, 56}, Right puts it at {54.8, 71}.
  if (face != Face::Up) p.Arc(mouth, 6, 2.8f, 205, 335, Painter::Solid(Ink));
  if (!single && face != Face::Up) {
    Color blush = Alpha(Color::Hex(0xFF6F91), 0.45f);
    // Cheeks sit 6 units outside the eyes and 11 below them, so they need no change when spread
    // does.
    p.Ellipse(c + Vec2{-spread - 6, 11}, 5.5f, 3.2f, Painter::Solid(blush));
    p.Ellipse(c + Vec2{spread + 6, 11}, 5.5f, 3.2f, Painter::Solid(blush));
  }
}

// Works from back to front: shadow, silhouette, highlights, face. A silhouette may move faceAt to
// suit its body. Draw passes kinds 0 to 11; the remainder wraps larger numbers but does not make a
// negative one valid.
void SpriteArt::Monster(Painter& p, int kind, Face face) {
  const Look& look = Looks[kind % 12];
  Color body = Color::Hex(look.colour);
  Color line = Shade(body, 0.42f);
  Painter::Paint fill = BodyPaint(body);
  Painter::Paint pale = Painter::Solid(Shade(body, 1.5f));
  // soft shadow on the ground
  p.Ellipse({50, 92}, 28, 5, Painter::Solid(Alpha(Color::Black(), 0.22f)));
  p.SetOutline(3, line);
  Vec2 faceAt{50, 56};
  float spread = 12;
  switch (look.shape) {
  case Blob:
    p.Circle({50, 58}, 34, fill);
    break;
  case Horn:
    // The horn goes first so that the body, whose top is at y 27, hides its flat base at 32.
    p.Polygon({{50, 8}, {41, 32}, {59, 32}},
              Painter::Linear(Color::Hex(0xFFF4D6), Color::Hex(0xE8C890), {0, 8}, {0, 32}));
    p.Circle({50, 60}, 33, fill);
    break;
  case Cat:
    p.Polygon({{18, 42}, {24, 10}, {46, 28}}, fill);
    p.Polygon({{82, 42}, {76, 10}, {54, 28}}, fill);
    // The inner ears have no outline, so it is switched off for them and back on for the head,
    // which then covers the lower part of the ears.
    p.SetOutline(0, {});
    p.Polygon({{24, 36}, {27, 18}, {38, 28}}, Painter::Solid(Color::Hex(0xFFC2DC)));
    p.Polygon({{76, 36}, {73, 18}, {62, 28}}, Painter::Solid(Color::Hex(0xFFC2DC)));
    p.SetOutline(3, line);
    p.Ellipse({50, 60}, 36, 31, fill);
    break;
  case Spiky: {
    std::vector<Vec2> star;
    for (int i = 0; i < 20; ++i) {
      // Twenty points alternate between radius 40 and 30, giving ten spikes. Starting at -Pi / 2
      // points the first one straight up, at about {50, 21}.
      float a = float(i) * Pi / 10 - Pi / 2;
      float r = i % 2 ? 30.0f : 40.0f;
      star.push_back({50 + r * std::cos(a), 58 + r * std::sin(a) * 0.92f});
    }
    p.Polygon(star, fill);
    p.SetOutline(0, {});
    p.Circle({50, 58}, 27, fill);
    p.SetOutline(3, line);
    break;
  }
  case Ghost:
    p.Fill(
        [](Vec2 q) {
          // min joins a round head to a rounded box of the same width, x 19 to 81. The loop then
          // cuts three circles out of the hem: they reach up to y 83.5 while the box ends at 86,
          // so the scallops are 2.5 deep.
          float d = std::min(Vec2::Distance(q, {50, 48}) - 31, Painter::SdRoundRect(q, 19, 48, 62, 38, 3));
          for (float x : {29.0f, 50.0f, 71.0f}) d = std::max(d, -(Vec2::Distance(q, {x, 91}) - 7.5f));
          return d;
        },
        16, 14, 84, 90, Painter::Radial(Shade(body, 1.4f), Shade(body, 0.8f), {40, 36}, 60));
    faceAt = {50, 50};
    break;
  case Bunny:
    p.Ellipse({36, 22}, 8, 19, fill);
    p.Ellipse({64, 22}, 8, 19, fill);
    p.SetOutline(0, {});
    p.Ellipse({36, 24}, 4, 13, Painter::Solid(Color::Hex(0xFFE9A8)));
    p.Ellipse({64, 24}, 4, 13, Painter::Solid(Color::Hex(0xFFE9A8)));
    p.SetOutline(3, line);
    p.Circle({50, 62}, 31, fill);
    faceAt = {50, 60};
    break;
  case Antennae:
    p.Capsule({42, 32}, {32, 10}, 2.2f, Painter::Solid(line));
    p.Capsule({58, 32}, {68, 10}, 2.2f, Painter::Solid(line));
    p.Circle({32, 10}, 6, Painter::Solid(Color::Hex(0xFFE066)));
    p.Circle({68, 10}, 6, Painter::Solid(Color::Hex(0xFFE066)));
    p.Ellipse({50, 60}, 35, 31, fill);
    break;
  case Box:
    p.RoundRect(16, 24, 68, 64, 18, Painter::Linear(Shade(body, 1.3f), Shade(body, 0.8f), {0, 24}, {0, 88}));
    p.SetOutline(0, {});
    p.RoundRect(22, 28, 56, 10, 5, Painter::Solid(Alpha(Color::White(), 0.35f)));
    p.SetOutline(3, line);
    break;
  case Bear:
    p.Circle({25, 32}, 11, fill);
    p.Circle({75, 32}, 11, fill);
    p.SetOutline(0, {});
    p.Circle({25, 32}, 5.5f, Painter::Solid(Color::Hex(0xF2C9A0)));
    p.Circle({75, 32}, 5.5f, Painter::Solid(Color::Hex(0xF2C9A0)));
    p.SetOutline(3, line);
    p.Circle({50, 60}, 33, fill);
    p.SetOutline(0, {});
    // The muzzle slides sideways by the same 0.8 that Eyes uses for the mouth, so the mouth stays
    // centred on it when the bear looks right.
    p.Ellipse({50 + FaceShift(int(face)).x * 0.8f, 74}, 13, 9, Painter::Solid(Color::Hex(0xF2D2B0)));
    p.SetOutline(3, line);
    break;
  case Drop:
    p.Fill(
        [](Vec2 q) {
          // A circle joined to a triangle. At y 46 the circle is about 25 wide to either side and
          // the triangle 23, so the triangle's lower corners stay hidden inside.
          return std::min(Vec2::Distance(q, {50, 62}) - 30, Painter::SdPolygon(q, {{50, 10}, {27, 46}, {73, 46}}));
        },
        20, 8, 80, 92, fill);
    faceAt = {50, 60};
    break;
  case Jelly:
    for (float x : {28.0f, 42.0f, 58.0f, 72.0f})
      p.Capsule({x, 62}, {x + (x < 50 ? -3.0f : 3.0f), 90}, 5, Painter::Solid(Shade(body, 0.9f)));
    // The ellipse is cut flat at y 70 by the second term of max. The tentacles are painted before
    // it and start at y 62, so their upper ends are hidden.
    p.Fill([](Vec2 q) { return std::max(Painter::SdEllipse(q, {50, 54}, 36, 33), q.y - 70); }, 14, 20, 86, 71, fill);
    faceAt = {50, 50};
    break;
  case Cyclops:
    p.Capsule({50, 26}, {50, 12}, 2.5f, Painter::Solid(line));
    p.Circle({50, 11}, 5, Painter::Solid(Color::Hex(0xFF9F43)));
    p.Circle({50, 59}, 34, fill);
    break;
  }
  p.SetOutline(0, {});
  // belly highlight and a glint on top
  if (look.shape != Box && look.shape != Jelly) p.Ellipse({50, 78}, 17, 8, Painter::Solid(Alpha(pale.a, 0.45f)));
  p.Ellipse({36, 36}, 8, 5, Painter::Solid(Alpha(Color::White(), 0.45f)));
  Eyes(p, face, faceAt, spread, look.shape == Cyclops);
}

// kind picks the ornament as well as the colour: 0 a crown, 1 a star, 2 a ring. Draw passes 0 to
// 2.
void SpriteArt::Bonus(Painter& p, int kind, Face face) {
  static const unsigned colours[3] = {0xFFC83D, 0xCFD8E3, 0xFF8FC7};
  Color body = Color::Hex(colours[kind % 3]);
  Color line = Shade(body, 0.45f);
  // a halo so the bonus monster stands out on the board
  p.Circle({50, 56}, 48,
           Painter::Radial(Alpha(Color::Hex(0xFFF6B0), 0.8f), Alpha(Color::Hex(0xFFF6B0), 0), {50, 56}, 48));
  p.Ellipse({50, 92}, 28, 5, Painter::Solid(Alpha(Color::Black(), 0.22f)));
  p.SetOutline(3, line);
  // This kind is filled with a two-colour gradient, so its entry in the colour table serves just
  // the outline.
  if (kind == 2)
    p.Circle({50, 60}, 33, Painter::Linear(Color::Hex(0xFF8FC7), Color::Hex(0x7FD8FF), {20, 30}, {80, 90}));
  else
    p.Circle({50, 60}, 33, BodyPaint(body));
  if (kind == 0) { // crown
    p.Polygon({{30, 34}, {30, 14}, {40, 24}, {50, 8}, {60, 24}, {70, 14}, {70, 34}},
              Painter::Linear(Color::Hex(0xFFF08A), Color::Hex(0xF0A020), {0, 8}, {0, 34}));
    p.SetOutline(0, {});
    p.Circle({50, 26}, 3.5f, Painter::Solid(Color::Hex(0xE5534B)));
  } else if (kind == 1) { // star
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
      // Ten points alternating between radius 15 and 6.5 make a five-pointed star whose first
      // point is at the top, {50, 5}.
      float a = float(i) * Pi / 5 - Pi / 2, r = i % 2 ? 6.5f : 15.0f;
      star.push_back({50 + r * std::cos(a), 20 + r * std::sin(a)});
    }
    p.Polygon(star, Painter::Linear(Color::Hex(0xFFF08A), Color::Hex(0xF5B82E), {0, 5}, {0, 35}));
  } else { // halo ring above
    p.SetOutline(0, {});
    p.Ring({50, 18}, 14, 4, Painter::Solid(Color::Hex(0xFFE066)));
    p.Ring({50, 18}, 14, 1.5f, Painter::Solid(Color::Hex(0xFFFBD6)));
  }
  // The star branch gets here with its outline still on, which would put a border round the shine
  // and the sparkles.
  p.SetOutline(0, {});
  p.Ellipse({36, 40}, 8, 5, Painter::Solid(Alpha(Color::White(), 0.5f)));
  // sparkles
  for (Vec2 s : {Vec2{14, 30}, Vec2{86, 44}, Vec2{80, 18}}) {
    p.Polygon({{s.x, s.y - 6},
               {s.x + 1.6f, s.y - 1.6f},
               {s.x + 6, s.y},
               {s.x + 1.6f, s.y + 1.6f},
               {s.x, s.y + 6},
               {s.x - 1.6f, s.y + 1.6f},
               {s.x - 6, s.y},
               {s.x - 1.6f, s.y - 1.6f}},
              Painter::Solid(Color::Hex(0xFFFBD6)));
  }
  Eyes(p, face, {50, 58}, 12, false);
}

void SpriteArt::Saw(Painter& p, int kind, int frame) {
  static const int teeth[3] = {12, 8, 16};
  static const unsigned colours[3] = {0xB8C2CC, 0xE0524A, 0x8E6BD6};
  int n = teeth[kind % 3];
  Color metal = Color::Hex(colours[kind % 3]);
  Color line = Shade(metal, 0.35f);
  // Each frame turns the blade by a quarter of the distance between teeth. With 12 teeth that is
  // 7.5 degrees, so a fourth step would make 30 and match frame 0; the blade therefore loops
  // smoothly over four frames.
  float turn = float(frame) * (2 * Pi / float(n)) / 4;
  std::vector<Vec2> blade;
  for (int i = 0; i < n; ++i) {
    float a = turn + float(i) * 2 * Pi / float(n);
    // A tooth takes up 0.9 of half the spacing, and the rest is a gap. With 12 teeth its foot
    // spans 13.5 degrees, and the tip lies 0.12 radians, about 6.9 degrees, past the start.
    float b = a + Pi / float(n) * 0.9f;
    blade.push_back({50 + 36 * std::cos(a), 50 + 36 * std::sin(a)});
    blade.push_back({50 + 46 * std::cos(a + 0.12f), 50 + 46 * std::sin(a + 0.12f)});
    blade.push_back({50 + 36 * std::cos(b), 50 + 36 * std::sin(b)});
  }
  p.SetOutline(2.5f, line);
  p.Polygon(blade, Painter::Radial(Shade(metal, 1.4f), Shade(metal, 0.75f), {42, 42}, 52));
  p.SetOutline(0, {});
  // motion streaks turning with the blade
  for (int i = 0; i < 3; ++i) {
    // Arc is given degrees while turn is in radians. In frame 1 of the 12-tooth blade the streaks
    // start at -7.5, -127.5 and -247.5 and cover 50 degrees each.
    float a0 = -(turn * 180 / Pi) - float(i) * 120;
    p.Arc({50, 50}, 28, 2.5f, a0, a0 + 50, Painter::Solid(Alpha(Color::White(), 0.55f)));
  }
  p.SetOutline(2.5f, line);
  p.Circle({50, 50}, 20, Painter::Radial(Shade(metal, 0.95f), Shade(metal, 0.6f), {46, 46}, 24));
  p.SetOutline(0, {});
  // an angry little face on the hub, which does not spin
  for (float side : {-1.0f, 1.0f}) {
    // side mirrors the face about x 50. The pupils shift inwards, and the brows drop from y 41 at
    // the outer end to 45 at the inner one, which makes the scowl.
    Vec2 e{50 + side * 7.5f, 50};
    p.Ellipse(e, 4.8f, 5.5f, Painter::Solid(Color::White()));
    p.Circle(e + Vec2{side * -0.8f, 1}, 2.6f, Painter::Solid(Ink));
    p.Capsule({50 + side * 12, 41}, {50 + side * 3, 45}, 1.7f, Painter::Solid(Ink));
  }
  p.Capsule({45, 59}, {55, 59}, 1.6f, Painter::Solid(Ink));
}

} // namespace pondle::art
