#include "web/TextureCache.h"
#include "art/Catalog.h"
#include "art/SpriteArt.h"
#include "web/WebBridge.h"
#include <cstdio>

namespace pondle::web {

// Size steps: a sprite is redrawn only when it grows past a step, so zooming motions stay cheap.
static int SizeStep(float devicePixels, bool backdrop) {
  static const int steps[] = {24, 32, 48, 64, 96, 128, 192, 256, 384, 512};
  if (backdrop) return 512;
  for (int s : steps)
    if (float(s) >= devicePixels) return s;
  return 512;
}

const TextureCache::Texture& TextureCache::Get(const std::string& sprite, float devicePixels, engine::Color tint) {
  bool backdrop = sprite.rfind("bg/", 0) == 0;
  int size = SizeStep(devicePixels, backdrop);
  // tints in 32 steps a channel: a colour that glides over time makes a few dozen pictures, not one a frame
  auto channel = [](float v) { return unsigned(v <= 0 ? 0 : v >= 1 ? 31 : v * 31 + 0.5f); };
  unsigned r = channel(tint.r), g = channel(tint.g), b = channel(tint.b);
  char suffix[40];
  std::snprintf(suffix, sizeof suffix, "|%d|%02x%02x%02x", size, r, g, b);
  std::string key = sprite + suffix;
  auto it = cache_.find(key);
  if (it != cache_.end()) return it->second;
  if (cache_.size() >= MaxTextures) {
    for (auto& [name, texture] : cache_) pondle_js_texture_release(texture.id);
    cache_.clear();
  }
  if (!art::IsKnownSprite(sprite)) {
    std::string note = "Art: no picture is named \"" + sprite + "\"; it shows as a placeholder";
    pondle_js_log(0, note.c_str());
  }
  art::Picture pic = art::SpriteArt::Draw(sprite, size, {float(r) / 31, float(g) / 31, float(b) / 31, 1});
  Texture t{nextId_++, pic.width, pic.height, pic.slice, pic.sliceUnits, pic.cover};
  pondle_js_texture_upload(t.id, pic.rgba.data(), pic.width, pic.height);
  return cache_.emplace(key, t).first->second;
}

} // namespace pondle::web
