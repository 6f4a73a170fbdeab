#pragma once
#include "engine/Math.h"
#include <string>
#include <unordered_map>

namespace pondle::web {

// The page's copies of the art's pictures: each sprite is drawn by src/art once per size step and tint
// and handed to the canvas as a texture. A reference from Get stays valid until the next Get.
class TextureCache {
public:
  struct Texture {
    int id = 0;
    int width = 0, height = 0;
    int slice = 0;
    float sliceUnits = 0;
    bool cover = false;
  };
  // The texture for a sprite shown `devicePixels` wide, its colours multiplied by the tint's colour
  // (the tint's alpha is left to the drawing).
  const Texture& Get(const std::string& sprite, float devicePixels, engine::Color tint);
  std::size_t Count() const { return cache_.size(); }
  // beyond this many pictures the cache starts afresh (the pictures in use are drawn again)
  static constexpr std::size_t MaxTextures = 600;

private:
  std::unordered_map<std::string, Texture> cache_;
  int nextId_ = 1;
};

} // namespace pondle::web
