#pragma once
#include "engine/SeededRandom.h"
#include "platform/Random.h"
#include <cstdint>

namespace pondle::replay {

// The random source the game sees. Outside a game it is the device's; from a game's start to its end it
// is a generator seeded with a number the replay records, so what the splash and the menu drew never
// changes a game.
class GameRandom : public platform::Random {
public:
  explicit GameRandom(platform::Random* device) : device_(device) {}

  // 32 bits from the device, for the seed of the next game.
  std::uint32_t DrawSeed();
  void BeginGame(std::uint32_t seed);
  void EndGame() { inGame_ = false; }
  bool InGame() const { return inGame_; }
  const engine::SeededRandom& Game() const { return game_; }

  int Range(int a, int b) override;
  float Range(float a, float b) override;

private:
  platform::Random* device_;
  engine::SeededRandom game_;
  bool inGame_ = false;
};

} // namespace pondle::replay
