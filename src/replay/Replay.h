#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pondle::replay {

// One input the game consumed, at the tick it consumed it. Pointer positions are in world units times
// 64 (engine::Input::WorldStep), so they are whole numbers and exact.
struct ReplayEvent {
  enum class Kind { Down, Move, Up, Press, Hidden, Shown };
  std::int64_t tick = 0; // 1 is the first tick of the game-play scene
  Kind kind = Kind::Down;
  std::int32_t x = 0, y = 0; // Down, Move, Up
  std::string control;       // Press: the control's name
};

// A hash of the game-logic state after a tick.
struct Checkpoint {
  std::int64_t tick = 0;
  std::uint64_t hash = 0;
  bool operator==(const Checkpoint&) const = default;
};

// How the game stood at its end, or at its last tick so far.
struct ReplayResult {
  int score = 0;
  int level = 0;
  int steps = 0;
  std::int64_t ticks = 0; // ticks played
  std::string end;        // "gameover", "cleared", "quit", or "open" for a game still running
  bool operator==(const ReplayResult&) const = default;
};

// A whole game: everything its outcome depends on, what the player did, and what came of it.
struct Replay {
  std::string game;   // the game's version that recorded it
  std::string ticket; // the game the server issued (its seed and documents), or empty for one it did not
  std::map<std::string, std::string> documents; // the five documents' texts, by key
  std::uint32_t seed = 0;                       // the game's random source starts from it
  int tickRate = 60;
  int budget = 0;     // starting steps: initial_step plus any gift
  int startLevel = 1; // the level play opened at
  bool tips = false;  // the tutorial opened at the start (the "Tips" preference)
  std::vector<ReplayEvent> events;
  std::vector<Checkpoint> checkpoints; // every CheckpointTicks ticks
  ReplayResult result;
};

// Checkpoints are taken after every tick that is a multiple of this.
constexpr std::int64_t CheckpointTicks = 60;

} // namespace pondle::replay
