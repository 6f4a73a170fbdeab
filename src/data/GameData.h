#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondle {

namespace platform {
class Log;
}

// The player's whole saved state: when the menu's gift was last taken, and the steps of a gift taken but not
// yet played. Kept in the cloud saved game as {"lastReward":<ticks>} (and "gift":<steps> while a gift waits) in
// UTF-8.
struct GameData {
  // Local wall-clock ticks (100 ns since the year 1) of the last gift, or of the record's creation.
  std::int64_t lastReward = 0;
  // The steps of the gift stamped in lastReward while no new game has started with them yet (a game cut
  // short was continued first, or the app closed): the next new game takes them. 0: none waits.
  int gift = 0;

  // A record stamped with `nowTicks`, the current local date-time.
  explicit GameData(std::int64_t nowTicks) : lastReward(nowTicks) {}

  // The saved-game bytes: the text of SaveToString in UTF-8, no byte-order mark.
  std::vector<std::uint8_t> SaveToByte() const;
  // A record from saved-game bytes, or nullptr (with one error line) when they hold no record.
  // Malformed UTF-8 reads as U+FFFD; members other than "lastReward" and "gift" are ignored.
  static std::shared_ptr<GameData> ByteToData(const std::vector<std::uint8_t>& bytes, platform::Log& log);
  // {"lastReward":<ticks>}, with ,"gift":<steps> while a gift waits; no spaces.
  std::string SaveToString() const;
  // A record from its JSON text, or nullptr (with one error line). An object without "lastReward" reads as 0;
  // a "gift" that is not a whole number from 0 to 1,000,000 reads as none (with an error line).
  static std::shared_ptr<GameData> StringToData(const std::string& data, platform::Log& log);
  static constexpr int LargestGift = 1'000'000;
};

} // namespace pondle
