/*
 * Draws come from the device until BeginGame seeds the game's own generator, which also serves
 * when there is no device.
 */
#include "replay/GameRandom.h"

namespace pondle::replay {

std::uint32_t GameRandom::DrawSeed() {
  if (!device_) return 1;
  auto high = std::uint32_t(device_->Range(0, 1 << 16));
  auto low = std::uint32_t(device_->Range(0, 1 << 16));
  // Built from two 16-bit halves because Range takes int bounds.
  return high << 16 | low;
}

void GameRandom::BeginGame(std::uint32_t seed) {
  game_.Seed(seed);
  inGame_ = true;
}

int GameRandom::Range(int a, int b) {
  if (inGame_ || !device_) return game_.Range(a, b);
  return device_->Range(a, b);
}

float GameRandom::Range(float a, float b) {
  if (inGame_ || !device_) return game_.Range(a, b);
  return device_->Range(a, b);
}

} // namespace pondle::replay
