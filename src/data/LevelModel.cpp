/*
 * Picks kind names for spawns out of a level's lists. GetRandomWithRate decides first whether a
 * target comes and which one; when it gives none, the caller goes on to GetRandomNonTarget.
 * GetRandomBonus draws from the bonus list alone.
 */
#include "data/LevelModel.h"
#include "platform/Log.h"
#include "platform/Random.h"
#include <algorithm>

namespace pondle {

namespace {

const char* const kCombo = "Combo";

bool IsKind(const std::string& target) { return !target.empty() && target != kCombo; }

} // namespace

std::optional<std::string> LevelModel::GetRandomWithRate(platform::Random& random) const {
  // With target_rate 30, rolls 0 to 29 give no target and 30 to 99 go on to a slot.
  if (random.Range(0, 100) < target_rate) return std::nullopt;
  const Achivement& a = achivement;
  const std::string* slot = &a.first;
  if (a.third.empty() || a.third == kCombo) {
    // The slot draw happens only if the second slot holds a kind; otherwise the first is taken
    // without one.
    if (IsKind(a.second) && random.Range(0, 2) == 1) slot = &a.second;
  } else {
    // All three slots share this draw, so a "Combo" in first or second turns its third of the
    // rolls into non-targets.
    int k = random.Range(0, 3);
    slot = k == 0 ? &a.first : (k == 1 ? &a.second : &a.third);
  }
  // An empty slot only comes from a broken level (a third target without a second, or no first):
  // a kind without a name cannot spawn, so the caller takes a non-target instead.
  if (*slot == kCombo || slot->empty()) return std::nullopt;
  return *slot;
}

std::string LevelModel::GetRandomNonTarget(platform::Random& random, platform::Log* log) const {
  std::vector<const std::string*> targets{&achivement.first};
  if (!achivement.second.empty()) targets.push_back(&achivement.second);
  if (!achivement.third.empty()) targets.push_back(&achivement.third);
  std::vector<const std::string*> kinds;
  // A kind listed twice is kept twice and is drawn twice as often.
  for (const std::string& kind : monster_type)
    if (std::none_of(targets.begin(), targets.end(), [&](const std::string* t) { return *t == kind; }))
      kinds.push_back(&kind);
  if (kinds.empty()) {
    if (log) log->Error("Level " + std::to_string(level) + " has no monster kind that is not a target");
    return {};
  }
  int i = random.Range(0, int(kinds.size()));
  return *kinds[std::size_t(std::clamp(i, 0, int(kinds.size()) - 1))];
}

std::string LevelModel::GetRandomBonus(platform::Random& random, platform::Log* log) const {
  if (!bonus.monster || bonus.monster->empty()) {
    if (log) log->Error("Level " + std::to_string(level) + " has no bonus monster kinds");
    return {};
  }
  const auto& kinds = *bonus.monster;
  int i = random.Range(0, int(kinds.size()));
  return kinds[std::size_t(std::clamp(i, 0, int(kinds.size()) - 1))];
}

} // namespace pondle
