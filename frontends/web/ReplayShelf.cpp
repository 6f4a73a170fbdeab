/*
 * Keeps finished games in a ring of storage slots addressed by a running count, with a separate
 * entry for the game still open.
 */
#include "web/ReplayShelf.h"
#include "web/Storage.h"
#include <cstdlib>

namespace pondle::web {

namespace {

const std::string CountKey = "pondle.replays"; // how many finished games were kept so far
const std::string OpenKey = "pondle.replay.open";

// With 5 slots, game 4 goes to slot 4 and game 5 overwrites slot 0.
std::string SlotKey(long long n) { return "pondle.replay." + std::to_string(n % ReplayShelf::Kept); }

// A missing, non-numeric or negative count reads as 0, so no slot number is negative.
long long Count() {
  auto text = Storage::Get(CountKey);
  long long n = text ? std::atoll(text->c_str()) : 0;
  return n > 0 ? n : 0;
}

} // namespace

void ReplayShelf::Keep(const std::string& replay) {
  long long n = Count();
  Storage::Set(SlotKey(n), replay);
  Storage::Set(CountKey, std::to_string(n + 1));
  Storage::Remove(OpenKey);
}

std::optional<std::string> ReplayShelf::Last() const {
  long long n = Count();
  if (n == 0) return std::nullopt;
  return Storage::Get(SlotKey(n - 1));
}

void ReplayShelf::KeepOpen(const std::string& replay) { Storage::Set(OpenKey, replay); }

std::optional<std::string> ReplayShelf::Open() const { return Storage::Get(OpenKey); }

void ReplayShelf::DropOpen() { Storage::Remove(OpenKey); }

} // namespace pondle::web
