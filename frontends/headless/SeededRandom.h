#pragma once
#include "platform/Random.h"
#include <cstdint>
#include <random>

namespace pondle::headless {

// std::mt19937 with draws that give the same numbers on every standard library:
// integers by rejection sampling, reals as a fraction of the full 32-bit range (both ends reachable).
class SeededRandom : public platform::Random {
public:
  explicit SeededRandom(std::uint32_t seed = 1) : gen_(seed) {}
  void Seed(std::uint32_t seed) { gen_.seed(seed); }
  int Range(int a, int b) override;
  float Range(float a, float b) override;

private:
  std::mt19937 gen_;
};

} // namespace pondle::headless
