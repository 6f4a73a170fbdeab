/*
 * Turns a picture name into a finished picture. Draw matches the name against fixed patterns, and
 * the helpers above it split off a two-digit kind, a face suffix or a frame digit. Nine-slice
 * names are tried first, then backdrops, then everything painted on a square canvas, where the
 * matching branch picks the painting method and Finish applies the tint last. A name that fits no
 * pattern, or fits one with a bad suffix, ends in Placeholder.
 */
#include "art/SpriteArt.h"
#include <algorithm>

namespace pondle::art {

// "<prefix>NN..." → NN - 1, or -1 when the name does not start with prefix and two digits in range.
static int KindIndex(const std::string& name, const std::string& prefix, int count, std::string* rest = nullptr) {
  // Names count kinds from 01, the code from 0: "monster/M07/right" with count 12 gives 6 and
  // leaves "/right" in rest, while M00 and M13 give -1. On failure rest keeps its old value.
  if (name.compare(0, prefix.size(), prefix) != 0 || name.size() < prefix.size() + 2) return -1;
  char a = name[prefix.size()], b = name[prefix.size() + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  int n = (a - '0') * 10 + (b - '0');
  if (n < 1 || n > count) return -1;
  if (rest) *rest = name.substr(prefix.size() + 2);
  return n - 1;
}

static int FrameOf(const std::string& rest, const std::string& prefix, int count) {
  if (rest.size() != prefix.size() + 1 || rest.compare(0, prefix.size(), prefix) != 0) return -1;
  int f = rest.back() - '0';
  return f >= 0 && f < count ? f : -1;
}

Picture SpriteArt::Placeholder(int size, Color tint) {
  Painter p(size, size);
  p.SetOutline(3, Color::Hex(0x5E6670));
  p.RoundRect(14, 14, 72, 72, 16, Painter::Linear(Color::Hex(0xB8C0C8), Color::Hex(0x8E98A2), {0, 14}, {0, 86}));
  p.SetOutline(0, {});
  p.Capsule({34, 34}, {66, 66}, 4, Painter::Solid(Color::Hex(0x6E7780)));
  p.Capsule({66, 34}, {34, 66}, 4, Painter::Solid(Color::Hex(0x6E7780)));
  return p.Finish(tint);
}

static bool FaceOf(const std::string& rest, int& face) {
  // The order must match SpriteArt::Face, because Draw casts the index straight to it. A name
  // without a suffix gives Front.
  static const char* suffixes[] = {"", "/right", "/up", "/down", "/blink"};
  for (int i = 0; i < 5; ++i)
    if (rest == suffixes[i]) {
      face = i;
      return true;
    }
  return false;
}

Picture SpriteArt::Draw(const std::string& name, int size, Color tint) {
  size = std::clamp(size, 8, 1024);
  std::string rest;
  Picture nine;
  if (NineSlice(name, tint, nine)) return nine;
  if (name.rfind("bg/", 0) == 0) {
    int which = name == "bg/game" ? 0 : name == "bg/menu" ? 1 : name == "bg/splash" ? 2 : -1;
    if (which < 0) return Placeholder(size, tint);
    // Integer arithmetic: a width of 360 gives a height of 640.
    Painter p(size, size * 16 / 9);
    Backdrop(p, which);
    Picture pic = p.Finish(tint);
    pic.cover = true;
    return pic;
  }
  Painter p(size, size);
  int face = 0, k;
  // A valid kind with an unknown suffix, such as "monster/M03/left", fails here and runs on to the
  // closing Placeholder.
  if ((k = KindIndex(name, "monster/M", 12, &rest)) >= 0 && FaceOf(rest, face))
    Monster(p, k, Face(face));
  else if (((k = KindIndex(name, "monster/R", 3, &rest)) >= 0 || (k = KindIndex(name, "bonus/R", 3, &rest)) >= 0) &&
           FaceOf(rest, face))
    Bonus(p, k, Face(face));
  else if ((k = KindIndex(name, "saw/A", 3, &rest)) >= 0 && (rest.empty() || FrameOf(rest, "/", 4) >= 0))
    Saw(p, k, rest.empty() ? 0 : FrameOf(rest, "/", 4));
  else if ((k = KindIndex(name, "obstacle/Ob", 6, &rest)) >= 0) {
    // Ob01 is the one obstacle with stages: rise frames 0 to 3 give heights 0.25, 0.47, 0.69 and
    // 0.91, while the bare and active forms stand at 1.
    if (k == 0 && rest.empty())
      Thorns(p, 1, -1);
    else if (k == 0 && FrameOf(rest, "/rise/", 4) >= 0)
      Thorns(p, 0.25f + 0.22f * float(FrameOf(rest, "/rise/", 4)), -1);
    else if (k == 0 && FrameOf(rest, "/active/", 2) >= 0)
      Thorns(p, 1, FrameOf(rest, "/active/", 2));
    else if (k > 0 && rest.empty())
      Block(p, k);
    else
      return Placeholder(size, tint);
  } else if (name == "dot/normal")
    Dot(p);
  else if (name.rfind("dot/thunder/", 0) == 0 && FrameOf(name.substr(3), "/thunder/", 4) >= 0)
    Thunder(p, FrameOf(name.substr(3), "/thunder/", 4));
  else if (name == "gift/box")
    Gift(p, 0, false);
  else if (name == "gift/empty")
    Gift(p, 0, true);
  else if (name.rfind("gift/shaking/", 0) == 0 && FrameOf(name.substr(4), "/shaking/", 4) >= 0) {
    // Upright comes twice, so the four frames swing out and back when looped.
    static const float angles[] = {-9, 0, 9, 0};
    Gift(p, angles[FrameOf(name.substr(4), "/shaking/", 4)], false);
  } else if (name.rfind("icon/", 0) == 0) {
    if (!Icon(p, name.substr(5))) return Placeholder(size, tint);
  } else if (name == "ui/round")
    Round(p);
  else if (name == "ui/tickbox/on" || name == "ui/tickbox/off")
    TickBox(p, name == "ui/tickbox/on");
  else if (name == "ui/badge")
    Badge(p);
  else if (name == "logo/pond")
    Logo(p);
  else
    return Placeholder(size, tint);
  return p.Finish(tint);
}

} // namespace pondle::art
