/*
 * Reduces the state of a running game to one 64-bit number. HashGameState feeds chosen fields in a
 * fixed order to a single running hash, with helpers for monsters and objects, and every value
 * passes through Bytes in the end. Adding, removing or reordering a field changes the result, so
 * checkpoints recorded before would no longer match.
 */
#include "replay/StateHash.h"
#include "actors/MobController.h"
#include "actors/ObjectController.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "data/LevelModel.h"
#include "game/GameManager.h"
#include "replay/GameRandom.h"
#include <cstring>

namespace pondle::replay {

void Fnv1a::Bytes(const void* data, std::size_t size) {
  auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    hash_ ^= p[i];
    hash_ *= 1099511628211ull;
  }
}

// Shifts pick the bytes, lowest first, so the machine's byte order has no effect: 258 gives 2, 1
// and six zeros.
void Fnv1a::Int(std::int64_t v) {
  unsigned char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<unsigned char>(std::uint64_t(v) >> (8 * i));
  Bytes(b, 8);
}

// Equality is by bits, so 0.0 and -0.0 hash differently although they compare equal.
void Fnv1a::Float(float v) {
  std::uint32_t bits; // the web build's libc++ has no std::bit_cast
  std::memcpy(&bits, &v, sizeof bits);
  Int(std::int64_t(bits));
}

// The length goes first, so "ab" then "c" differs from "a" then "bc".
void Fnv1a::Text(std::string_view text) {
  Int(std::int64_t(text.size()));
  Bytes(text.data(), text.size());
}

namespace {

void HashMob(Fnv1a& h, const MobController* m) {
  if (!m) {
    // A missing monster still adds a value, so its absence shows in the hash.
    h.Int(-1);
    return;
  }
  engine::Vec3 p = m->gameObject().Position();
  h.Float(p.x);
  h.Float(p.y);
  h.Int(m->PathIndex);
  h.Int(m->current);
  h.Int(m->position);
  h.Int(m->isReverse);
  h.Int(m->isCaught);
  h.Int(m->isPause);
  h.Float(m->currentPassTime);
  h.Float(m->duration);
  h.Float(m->delay);
}

void HashObject(Fnv1a& h, const ObjectController* o) {
  h.Int(o->path ? o->path->gridX : -1);
  h.Int(o->path ? o->path->gridY : -1);
  h.Int(o->isThorn);
  h.Float(o->delay);
  h.Float(o->duration);
}

} // namespace

std::uint64_t HashGameState(const GameManager& game, const GameRandom& random) {
  Fnv1a h;
  h.Int(game.myStep);
  h.Int(game.myScore);
  h.Int(game.level ? game.level->level : 0);
  h.Int(game.isEnd);
  h.Int(game.isBonus);
  h.Int(game.wasRevive);
  h.Int(game.isPress);
  h.Int(game.isClearingStage);
  h.Int(game.skillProgress);
  h.Int(game.skillStepRewards);
  h.Int(game.bonusScore);
  for (auto& [name, count] : game.caughtTarget) {
    h.Text(name);
    h.Int(count);
  }
  // The size marks where each list ends, so a monster moving from one list to the next changes the
  // hash.
  h.Int(std::int64_t(game.mobs.size()));
  for (const MobController* m : game.mobs) HashMob(h, m);
  h.Int(std::int64_t(game.disturb.size()));
  for (const MobController* m : game.disturb) HashMob(h, m);
  HashMob(h, game.bonusMonster.get());
  h.Int(std::int64_t(game.obstacles.size()));
  for (const ObjectController* o : game.obstacles) HashObject(h, o);
  h.Int(std::int64_t(game.thorns.size()));
  for (const ObjectController* o : game.thorns) HashObject(h, o);
  if (const DotMap* board = game.dotMap) {
    for (const auto& column : board->paths)
      for (const Path& cell : column) {
        // Packs one flag per bit: a cell with only IsBox and coverT set gives 2 + 16 = 18.
        std::int64_t flags = cell.IsOccupied | cell.IsBox << 1 | cell.IsThron << 2 | cell.coverL << 3 |
                             cell.coverT << 4 | cell.coverR << 5 | cell.coverB << 6 |
                             (cell.ObstacleRoot != nullptr) << 7;
        h.Int(flags);
      }
    for (const auto& column : board->nodes)
      for (const Node& dot : column) h.Int(dot.isDot | dot.isLight << 1 | dot.first << 2);
  }
  if (const Dotline* line = game.dotline) {
    h.Int(line->step);
    // The dots from the first on; a closed ring leads back to it, so the walk is bounded by the board.
    int left = 4096;
    for (const Node* dot = line->root; dot && left-- > 0; dot = dot->to) {
      h.Int(dot->gridX);
      h.Int(dot->gridY);
      // Stops after the last dot of a ring, so the first is not hashed twice.
      if (dot->to == line->root) break;
    }
  }
  // The seed and the number of draws stand for how far the generator has run.
  h.Int(random.Game().SeedValue());
  h.Int(std::int64_t(random.Game().Draws()));
  return h.Value();
}

} // namespace pondle::replay
