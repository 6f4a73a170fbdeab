#pragma once
#include <cstdint>
#include <string_view>

namespace pondle {
class GameManager;
}

namespace pondle::replay {

class GameRandom;

// 64-bit FNV-1a over a canonical byte form: integers little-endian, floats by their bit patterns.
class Fnv1a {
public:
  void Bytes(const void* data, std::size_t size);
  void Int(std::int64_t v);
  void Float(float v);
  void Text(std::string_view text);
  std::uint64_t Value() const { return hash_; }

private:
  std::uint64_t hash_ = 1469598103934665603ull;
};

// The hash of the game-logic state a checkpoint holds: budget, score, level and the flags of play; every
// monster's, killer's and hazard's place and walk; the board's cells and dots; the line in progress; the
// random source's state. Two runs that agree on it play on alike.
std::uint64_t HashGameState(const GameManager& game, const GameRandom& random);

} // namespace pondle::replay
