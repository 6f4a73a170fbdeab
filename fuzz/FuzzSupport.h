#pragma once
// What the fuzz targets share: small sound documents as the sound part of an input, a log that keeps nothing,
// and the data manager's lookups as the game makes them.
#include "data/DataManager.h"
#include "data/Util.h"
#include "engine/SeededRandom.h"
#include "platform/Log.h"
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace pondle::fuzz {

// The five keys in the order the game loads them.
inline constexpr std::array<const char*, 5> DocumentKeys{"level", "config", "monster", "path", "obstacle"};

// A document of the tests' small level set (tests/fixtures/small/<key>.json, a few hundred bytes each, so the
// sound documents beside a fuzzed one cost little), read once.
inline const std::string& SmallDocument(const std::string& key) {
  static std::map<std::string, std::string> texts;
  auto it = texts.find(key);
  if (it != texts.end()) return it->second;
  std::ifstream in(std::string(PONDLE_SOURCE_DIR) + "/tests/fixtures/small/" + key + ".json");
  std::stringstream text;
  text << in.rdbuf();
  return texts[key] = text.str();
}

// A scratch directory for the whole run (in memory where /dev/shm is), removed when the process ends normally.
inline const std::string& ScratchDirectory(const char* name) {
  // Never destroyed: the removal at exit runs after the destructors of statics made before it.
  static const std::string* dir = [name] {
    std::string base = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    auto* made = new std::string(base + "/pondle-fuzz-" + name + ".XXXXXX");
    if (!mkdtemp(made->data())) std::abort();
    return made;
  }();
  static const bool removedAtExit = std::atexit([] {
                                      std::error_code ignored;
                                      std::filesystem::remove_all(*dir, ignored);
                                    }) == 0;
  (void)removedAtExit;
  return *dir;
}

// Counts lines and keeps none: a long run must not grow with the log.
class CountingLog : public platform::Log {
public:
  void Info(const std::string&) override { ++infos; }
  void Error(const std::string& text) override {
    ++errors;
    // Every line the game writes is text a developer reads; reading it touches every byte.
    for (char c : text) checksum += static_cast<unsigned char>(c);
  }
  std::size_t infos = 0, errors = 0, checksum = 0;
};

// Reads input bytes front to back; past the end every read is 0, so any input is a whole program.
class ByteReader {
public:
  ByteReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A value in [0, n) for n > 0.
  int Below(int n) { return n > 0 ? Byte() % n : 0; }
  std::int32_t Int32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Byte();
    return std::int32_t(v);
  }
  // Up to `most` bytes as text.
  std::string Text(std::size_t most) {
    std::size_t n = std::min(most, size_ - std::min(at_, size_));
    std::string text(reinterpret_cast<const char*>(data_ + std::min(at_, size_)), n);
    at_ += n;
    return text;
  }
  std::string Rest() { return Text(size_); }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Every lookup the game makes of the data manager, over the records it holds, with the results used so the
// work cannot be skipped.
inline std::size_t ExerciseDataManager(const DataManager& data, platform::Log& log) {
  // Unsigned sums: a document's extreme values must not overflow the harness's own arithmetic.
  std::size_t sum = std::size_t(data.StartStep());
  auto add = [&](auto value) { sum += std::size_t(value); };
  auto kind = [&](const std::string& name) {
    add(Util::GetMonsterId(name, &log));
    auto record = data.GetMonster(name);
    add(record->score), add(record->step_reward), add(record->speed > 0);
  };
  engine::SeededRandom random;
  random.Seed(7);
  for (int level = -1; level <= 64; ++level) {
    auto model = data.GetLevel(level);
    if (!model) continue;
    for (const auto& name : model->monster_type) kind(name);
    for (const auto& name : model->disturb) kind(name);
    if (model->bonus.monster)
      for (const auto& name : *model->bonus.monster) kind(name);
    for (const std::string* name : {&model->achivement.first, &model->achivement.second, &model->achivement.third})
      kind(*name);
    if (auto map = data.GetObstacleMap(*model))
      for (const auto& piece : map->paths) add(Util::GetMonsterId(piece.type, &log)), add(piece.x), add(piece.y);
    for (int draw = 0; draw < 4; ++draw) {
      if (auto target = model->GetRandomWithRate(random)) sum += target->size();
      sum += model->GetRandomNonTarget(random, &log).size();
      sum += model->GetRandomBonus(random, &log).size();
    }
  }
  for (int steps : {0, 29, 30, 49, 50}) kind(data.GetBonusMonster(steps)->id.value_or(""));
  for (int count = 0; count < 12; ++count)
    if (auto band = data.config.GetComboMessage(count)) add(band->reward), add(band->label.size());
  for (int route = -1; route <= data.PathCount(); ++route)
    for (const Point& p : data.FindPaths(route)) add(p.x), add(p.y);
  add(data.RedeemStep(random, &log));
  return sum;
}

} // namespace pondle::fuzz
