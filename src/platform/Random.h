#pragma once

namespace pondle::platform {

// The game's only source of chance. Every list pick, percentage test and delay uses one of the two draws.
class Random {
public:
  virtual ~Random() = default;
  // Uniform integer in [a, b); gives a when b <= a.
  virtual int Range(int a, int b) = 0;
  // Uniform real in [a, b], both ends included.
  virtual float Range(float a, float b) = 0;
};

} // namespace pondle::platform
