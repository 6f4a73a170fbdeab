/*
 * Maps raw 32-bit draws to integer and real ranges, counting rejected draws too.
 */
#include "engine/SeededRandom.h"

namespace pondle::engine {

void SeededRandom::Seed(std::uint32_t seed) {
  gen_.seed(seed);
  seed_ = seed;
  draws_ = 0;
}

std::uint32_t SeededRandom::Next() {
  ++draws_;
  return std::uint32_t(gen_());
}

int SeededRandom::Range(int a, int b) {
  // b is exclusive; an empty range returns a without drawing.
  if (b <= a) return a;
  std::uint64_t span = std::uint64_t(std::int64_t(b) - std::int64_t(a));
  // Largest multiple of span within 2^32: with span 10, the last six raw values are redrawn to
  // keep remainders even.
  std::uint64_t limit = (std::uint64_t(1) << 32) - ((std::uint64_t(1) << 32) % span);
  std::uint64_t x;
  do {
    x = Next();
  } while (x >= limit);
  return int(std::int64_t(a) + std::int64_t(x % span));
}

float SeededRandom::Range(float a, float b) {
  double t = double(Next()) / 4294967295.0;
  float r = float(double(a) + (double(b) - double(a)) * t);
  // Rounding may step just outside; keep the closed interval.
  float lo = a < b ? a : b, hi = a < b ? b : a;
  return r < lo ? lo : (r > hi ? hi : r);
}

} // namespace pondle::engine
