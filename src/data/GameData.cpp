/*
 * Converts the player's record to and from the small JSON object kept as the saved game. Writing
 * builds the text by hand; reading repairs the bytes' UTF-8, parses the text and checks each
 * member's type and range. A bad lastReward refuses the whole record, while a bad gift only drops
 * the gift.
 */
#include "data/GameData.h"
#include "platform/Log.h"
#include "text/Json.h"
#include "text/Utf8.h"
#include <limits>
#include <nlohmann/json.hpp>

namespace pondle {

std::string GameData::SaveToString() const {
  std::string text = "{\"lastReward\":" + std::to_string(lastReward);
  if (gift > 0) text += ",\"gift\":" + std::to_string(gift);
  return text + "}";
}

std::vector<std::uint8_t> GameData::SaveToByte() const {
  std::string text = SaveToString();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::shared_ptr<GameData> GameData::StringToData(const std::string& data, platform::Log& log) {
  try {
    nlohmann::json doc = text::ParseJson(data);
    if (doc.is_discarded()) {
      log.Error("Saved game not read: the text is not valid JSON");
      return nullptr;
    }
    if (!doc.is_object()) {
      log.Error(std::string("Saved game not read: expected an object, found ") + doc.type_name());
      return nullptr;
    }
    // The game never writes a record without the member; reading it as 0 makes the gift due at once rather
    // than withholding it.
    auto record = std::make_shared<GameData>(0);
    // Read before lastReward because a missing lastReward returns early, and the waiting gift must
    // survive that.
    if (auto gift = doc.find("gift"); gift != doc.end()) {
      // The type test comes first, so 5.0 is refused. A value above the signed 64-bit range turns
      // negative in the conversion and fails the lower bound.
      if (gift->is_number_integer() && gift->get<std::int64_t>() >= 0 && gift->get<std::int64_t>() <= LargestGift)
        record->gift = int(gift->get<std::int64_t>());
      else
        log.Error("Saved game: the gift waiting is not a whole number of steps; none is kept");
    }
    auto it = doc.find("lastReward");
    if (it == doc.end() || it->is_null()) return record;
    // The parser stores non-negative integers as unsigned, so 9223372036854775808 is a valid
    // integer there but one more than the ticks can hold.
    bool whole = it->is_number_integer() &&
                 (!it->is_number_unsigned() ||
                  it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()));
    if (!whole) {
      log.Error(std::string("Saved game not read: lastReward is not a 64-bit whole number (") + it->type_name() + ")");
      return nullptr;
    }
    record->lastReward = it->get<std::int64_t>();
    return record;
  } catch (const std::exception& e) {
    log.Error(std::string("Saved game not read: ") + e.what());
    return nullptr;
  }
}

// StringToData catches its own exceptions; the handler here covers the UTF-8 repair and the
// copying before it.
std::shared_ptr<GameData> GameData::ByteToData(const std::vector<std::uint8_t>& bytes, platform::Log& log) {
  try {
    return StringToData(text::RepairUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
                        log);
  } catch (const std::exception& e) {
    log.Error(std::string("Saved game not read: ") + e.what());
    return nullptr;
  }
}

} // namespace pondle
