#include "replay/Recorder.h"
#include "data/LevelModel.h"
#include "engine/GameObject.h"
#include "game/GameManager.h"
#include "replay/StateHash.h"
#include <cmath>

namespace pondle::replay {

namespace {

std::int32_t ToSteps(float world) {
  float steps = world / engine::Input::WorldStep; // exact: the engine rounded it to the grid
  if (!(steps > -float(1 << 24))) return -(1 << 24);
  if (!(steps < float(1 << 24))) return 1 << 24;
  return std::int32_t(steps);
}

} // namespace

void Recorder::Begin(Replay header) {
  replay_ = std::move(header);
  replay_.events.clear();
  replay_.checkpoints.clear();
  replay_.result = {};
  replay_.result.end = "open";
  recording_ = true;
  boardPress_ = false;
  x_ = y_ = 0;
}

void Recorder::BeginTick() {
  if (recording_) ++replay_.result.ticks;
}

void Recorder::Push(ReplayEvent::Kind kind, engine::Vec2 world) {
  ReplayEvent e;
  e.tick = replay_.result.ticks;
  e.kind = kind;
  e.x = x_ = ToSteps(world.x);
  e.y = y_ = ToSteps(world.y);
  replay_.events.push_back(std::move(e));
}

void Recorder::OnInput(const engine::Input& input) {
  if (!recording_) return;
  // What the game consumes of the pointer: a press that begins off the controls, where it is while held,
  // and its release. A press on a control reaches the game only as that control's click.
  if (input.wentDown && !input.onControl) {
    boardPress_ = true;
    Push(ReplayEvent::Kind::Down, input.world);
  } else if (boardPress_ && (ToSteps(input.world.x) != x_ || ToSteps(input.world.y) != y_)) {
    Push(ReplayEvent::Kind::Move, input.world);
  }
  if (input.wentUp && boardPress_) {
    boardPress_ = false;
    Push(ReplayEvent::Kind::Up, input.world);
  }
}

void Recorder::OnPress(const std::string& control) {
  if (!recording_) return;
  ReplayEvent e;
  e.tick = replay_.result.ticks;
  e.kind = ReplayEvent::Kind::Press;
  e.control = control;
  replay_.events.push_back(std::move(e));
}

void Recorder::OnPage(bool hidden) {
  if (!recording_) return;
  ReplayEvent e;
  e.tick = replay_.result.ticks;
  e.kind = hidden ? ReplayEvent::Kind::Hidden : ReplayEvent::Kind::Shown;
  replay_.events.push_back(std::move(e));
}

void Recorder::TakeResult(const GameManager* game) {
  if (!game) return;
  replay_.result.score = game->myScore;
  replay_.result.steps = game->myStep;
  replay_.result.level = game->level ? game->level->level : 0;
}

void Recorder::EndTick(const GameManager* game, const GameRandom& random) {
  // The tick that opened the play scene belongs to the scene before: the game's first tick is the next.
  if (!recording_ || replay_.result.ticks == 0) return;
  TakeResult(game);
  if (game && replay_.result.ticks % CheckpointTicks == 0)
    replay_.checkpoints.push_back({replay_.result.ticks, HashGameState(*game, random)});
}

void Recorder::End(const GameManager* game) {
  if (!recording_) return;
  TakeResult(game);
  // The game-over board stands for a lost game and for the last level cleared (which may be won on its
  // last steps): the end is what the board said.
  bool board = game && game->gameOverBoard && game->gameOverBoard->ActiveSelf();
  replay_.result.end = !board ? "quit" : (game->IsCleared() ? "cleared" : "gameover");
  recording_ = false;
}

} // namespace pondle::replay
