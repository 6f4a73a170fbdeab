#pragma once
#include "art/Painter.h"
#include "art/Picture.h"
#include <string>

namespace pondle::art {

// Draws the game's pictures by name (the names of art/Catalog.h). Unknown names give a neutral
// placeholder, never an empty picture.
class SpriteArt {
public:
  // The picture `name` about `size` pixels wide (backdrops are 9:16, nine-slice pictures keep their
  // own size), every colour multiplied by `tint`.
  static Picture Draw(const std::string& name, int size, Color tint = Color::White());
  // The picture a name falls back to.
  static Picture Placeholder(int size, Color tint = Color::White());

private:
  enum class Face { Front, Right, Up, Down, Blink };
  // creatures (SpriteArtCreatures.cpp)
  static void Monster(Painter& p, int kind, Face face);
  static void Bonus(Painter& p, int kind, Face face);
  static void Saw(Painter& p, int kind, int frame);
  static void Eyes(Painter& p, Face face, Vec2 centre, float spread, bool single);
  // board and hazards (SpriteArtBoard.cpp)
  static void Dot(Painter& p);
  static void Thunder(Painter& p, int frame);
  static void Thorns(Painter& p, float height, int glint);
  static void Block(Painter& p, int kind);
  static void Backdrop(Painter& p, int which);
  static void Logo(Painter& p);
  // interface (SpriteArtUi.cpp)
  static bool Icon(Painter& p, const std::string& icon);
  static void Gift(Painter& p, float angle, bool open);
  static bool NineSlice(const std::string& name, Color tint, Picture& out);
  static void Round(Painter& p);
  static void TickBox(Painter& p, bool on);
  static void Badge(Painter& p);
};

} // namespace pondle::art
