#include "data/GameData.h"
#include "platform/Log.h"
#include <limits>
#include <nlohmann/json.hpp>

namespace pondle {

namespace {

// Decodes UTF-8, replacing each maximal invalid subsequence by U+FFFD (the usual decoder practice), so that a
// damaged saved game still reaches the parser as valid text.
std::string RepairUtf8(const std::vector<std::uint8_t>& bytes) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0, n = bytes.size();
  while (i < n) {
    std::uint8_t b = bytes[i];
    if (b < 0x80) {
      out.push_back(char(b));
      ++i;
      continue;
    }
    int length = 0;
    std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF)
      length = 2;
    else if (b == 0xE0)
      length = 3, lo = 0xA0;
    else if (b >= 0xE1 && b <= 0xEC)
      length = 3;
    else if (b == 0xED)
      length = 3, hi = 0x9F; // no surrogates
    else if (b >= 0xEE && b <= 0xEF)
      length = 3;
    else if (b == 0xF0)
      length = 4, lo = 0x90;
    else if (b >= 0xF1 && b <= 0xF3)
      length = 4;
    else if (b == 0xF4)
      length = 4, hi = 0x8F; // nothing past U+10FFFF
    if (length == 0) {
      out += kReplacement;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool complete = true;
    for (int k = 1; k < length; ++k, ++j) {
      std::uint8_t lower = k == 1 ? lo : 0x80, upper = k == 1 ? hi : 0xBF;
      if (j >= n || bytes[j] < lower || bytes[j] > upper) {
        complete = false;
        break;
      }
    }
    if (complete)
      out.append(reinterpret_cast<const char*>(bytes.data() + i), std::size_t(length));
    else
      out += kReplacement;
    i = j;
  }
  return out;
}

} // namespace

std::string GameData::SaveToString() const { return "{\"lastReward\":" + std::to_string(lastReward) + "}"; }

std::vector<std::uint8_t> GameData::SaveToByte() const {
  std::string text = SaveToString();
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::shared_ptr<GameData> GameData::StringToData(const std::string& data, platform::Log& log) {
  try {
    nlohmann::json doc = nlohmann::json::parse(data, nullptr, false);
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
    auto it = doc.find("lastReward");
    if (it == doc.end() || it->is_null()) return record;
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

std::shared_ptr<GameData> GameData::ByteToData(const std::vector<std::uint8_t>& bytes, platform::Log& log) {
  try {
    return StringToData(RepairUtf8(bytes), log);
  } catch (const std::exception& e) {
    log.Error(std::string("Saved game not read: ") + e.what());
    return nullptr;
  }
}

} // namespace pondle
