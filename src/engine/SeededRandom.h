#pragma once
#include "platform/Random.h"
#include <cstdint>
#include <random>

namespace pondle::engine {

// std::mt19937 with draws that give the same numbers on every standard library:
// integers by rejection sampling, reals as a fraction of the full 32-bit range (both ends reachable).
class SeededRandom : public platform::Random {
public:
  explicit SeededRandom(std::uint32_t seed = 1) : gen_(seed), seed_(seed) {}
  void Seed(std::uint32_t seed);
  int Range(int a, int b) override;
  float Range(float a, float b) override;
  // The generator's whole state in two numbers: the seed and the raw 32-bit draws taken since.
  std::uint32_t SeedValue() const { return seed_; }
  std::uint64_t Draws() const { return draws_; }

private:
  std::uint32_t Next();
  std::mt19937 gen_;
  std::uint32_t seed_;
  std::uint64_t draws_ = 0;
};

} // namespace pondle::engine
