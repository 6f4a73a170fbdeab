#pragma once
#include "engine/Input.h"
#include "replay/Replay.h"
#include <cstdint>
#include <string>

namespace pondle {
class GameManager;
}

namespace pondle::replay {

class GameRandom;

// Records one game as it is played: the input the game consumed, tick by tick, a checkpoint every
// CheckpointTicks ticks and the result. The replay can be taken at any tick, as far as it went.
class Recorder {
public:
  // Starts a game's replay; `header` holds what the game starts from (documents, seed, budget, ...).
  void Begin(Replay header);
  bool Recording() const { return recording_; }
  // The tick now running (1 is the first of the game), or the last one once the game ended.
  std::int64_t Tick() const { return replay_.result.ticks; }

  // per tick, in order
  void BeginTick();
  void OnInput(const engine::Input& input);
  void OnPress(const std::string& control); // a control of the play screen was clicked
  void OnPage(bool hidden);                 // the page was hidden or shown
  void EndTick(const GameManager* game, const GameRandom& random);

  // Ends the game with the state it ended in.
  void End(const GameManager* game);
  // The replay: finished, or as far as it went (its result then ends "open").
  const Replay& Current() const { return replay_; }

private:
  void Push(ReplayEvent::Kind kind, engine::Vec2 world);
  void TakeResult(const GameManager* game);
  Replay replay_;
  bool recording_ = false;
  bool boardPress_ = false; // the press in progress began on the board
  std::int32_t x_ = 0, y_ = 0;
};

} // namespace pondle::replay
