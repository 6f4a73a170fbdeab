// Saved-game bytes from the cloud, read as bytes and as text; what reads must write back to the same record, and
// the menu's countdown must cope with any stamp.
#include "FuzzSupport.h"
#include "data/GameData.h"
#include "platform/Clock.h"
#include <cstdlib>
#include <limits>
#include <vector>

using namespace pondle;

namespace {

void RoundTrip(const std::shared_ptr<GameData>& record, platform::Log& log) {
  if (!record) return;
  auto again = GameData::ByteToData(record->SaveToByte(), log);
  if (!again || again->lastReward != record->lastReward) std::abort();
  auto text = GameData::StringToData(record->SaveToString(), log);
  if (!text || text->lastReward != record->lastReward) std::abort();
  for (std::int64_t now : {std::int64_t(0), std::int64_t(638'000'000'000'000'000),
                           std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
    double seconds = platform::Clock::SecondsBetween(record->lastReward, now);
    if (seconds != seconds) std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::CountingLog log;
  std::vector<std::uint8_t> bytes(data, data + size);
  RoundTrip(GameData::ByteToData(bytes, log), log);
  RoundTrip(GameData::StringToData(std::string(bytes.begin(), bytes.end()), log), log);
  return 0;
}
