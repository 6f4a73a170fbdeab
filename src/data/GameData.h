#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondle {

namespace platform {
class Log;
}

// The player's whole saved state: when the menu's gift was last taken. Kept in the cloud saved game as
// {"lastReward":<ticks>} in UTF-8.
struct GameData {
  // Local wall-clock ticks (100 ns since the year 1) of the last gift, or of the record's creation.
  std::int64_t lastReward = 0;

  // A record stamped with `nowTicks`, the current local date-time.
  explicit GameData(std::int64_t nowTicks) : lastReward(nowTicks) {}

  // The saved-game bytes: the text of SaveToString in UTF-8, no byte-order mark.
  std::vector<std::uint8_t> SaveToByte() const;
  // A record from saved-game bytes, or nullptr (with one error line) when they hold no record.
  // Malformed UTF-8 reads as U+FFFD; members other than "lastReward" are ignored.
  static std::shared_ptr<GameData> ByteToData(const std::vector<std::uint8_t>& bytes, platform::Log& log);
  // {"lastReward":<ticks>}: one member, no spaces.
  std::string SaveToString() const;
  // A record from its JSON text, or nullptr (with one error line). An object without "lastReward" reads as 0.
  static std::shared_ptr<GameData> StringToData(const std::string& data, platform::Log& log);
};

} // namespace pondle
