// The device's own game services (no server) over what their two entries hold: any text under "services" and
// "services.boards", then a session of the calls the game makes, and a second launch over what the first left.
// Nothing may throw; an entry that does not read is kept aside; the second launch finds entries that read (what
// the first wrote, or what it left untouched and already said was unreadable).
//
// Input: the services entry, a line "--", the boards entry, a line "--", one letter a call.
#include "FuzzSupport.h"
#include "online/DeviceGameServices.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include <cstdlib>
#include <map>
#include <string>

using namespace pondle;

namespace {

class MapStore : public online::KeyValueStore {
public:
  MapStore(std::map<std::string, std::string>& values, bool refuses) : values_(values), refuses_(refuses) {}
  std::optional<std::string> Get(const std::string& key) override {
    auto it = values_.find(key);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  bool Set(const std::string& key, const std::string& value) override {
    if (refuses_ || values_.size() > 64) return false; // a full quota
    values_[key] = value;
    return true;
  }
  void Remove(const std::string& key) override { values_.erase(key); }

private:
  std::map<std::string, std::string>& values_;
  bool refuses_;
};

void Session(const std::string& calls, std::map<std::string, std::string>& values, bool refuses,
             platform::ManualClock& clock, fuzz::CountingLog& log) {
  platform::MainThreadQueue mainThread;
  online::DeviceGameServices services(std::make_unique<MapStore>(values, refuses), mainThread, clock, log);
  services.Initialise({false, true});
  services.showScreen = [](const std::vector<online::DeviceGameServices::Board>& boards) {
    for (const auto& board : boards)
      if (board.scores.size() > 5) std::abort(); // the screen's five best
  };
  int handle = 0;
  for (char call : calls) {
    switch (call) {
    case 'a':
      services.Authenticate({});
      break;
    case 'o':
      services.OpenSavedGame("tervik.pondle", [&](auto status, int opened) {
        if (status == platform::GameServices::Status::Ok) handle = opened;
      });
      break;
    case 'O':
      services.OpenSavedGame("other", {});
      break;
    case 'r':
      services.ReadSavedGame(handle, {});
      break;
    case 'w':
      services.CommitSavedGame(handle, {'{', '}'}, 60'000, {});
      break;
    case 's':
      services.ReportScore(std::int64_t(clock.NowTicks() % 1000), "score_ranking", {});
      break;
    case 'S':
      services.ReportScore(-5, "level_ranking", {});
      break;
    case 'l':
      services.ShowLeaderboards();
      break;
    case 'h':
      clock.AdvanceSeconds(3600);
      break;
    case 'v':
      services.View("tervik.pondle").dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
      services.BestScores(5);
      services.Peek("tervik.pondle");
      services.ProfileName();
      break;
    case 'p':
      mainThread.Pump();
      break;
    default:
      break;
    }
    if (services.Reports().size() > 64) std::abort();
    for (const auto& board : services.Reports())
      if (board.scores.size() > online::DeviceGameServices::KeptReports) std::abort();
  }
  mainThread.Pump();
  mainThread.Pump();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::size_t first = text.find("\n--\n");
  std::size_t second = first == std::string::npos ? std::string::npos : text.find("\n--\n", first + 4);
  std::map<std::string, std::string> values;
  if (size > 0 && text[0] != '-') values["services"] = text.substr(0, first);
  if (first != std::string::npos)
    values["services.boards"] =
        text.substr(first + 4, second == std::string::npos ? std::string::npos : second - first - 4);
  std::string calls = second == std::string::npos ? "apoprwpsplpv" : text.substr(second + 4, 64);
  bool refuses = !calls.empty() && calls[0] == '!';

  platform::ManualClock clock;
  fuzz::CountingLog log;
  Session(calls, values, refuses, clock, log);
  // What the first launch wrote reads whole: a second launch that writes finds nothing new to set aside.
  std::size_t asides = 0;
  for (const auto& [key, value] : values) asides += key.find(".unreadable") != std::string::npos;
  if (!refuses) {
    std::map<std::string, std::string> before = values;
    Session("apowpspv", values, false, clock, log);
    std::size_t after = 0;
    for (const auto& [key, value] : values) after += key.find(".unreadable") != std::string::npos;
    // Only entries the first launch never rewrote may be set aside now, and each is kept aside once at most.
    if (after > asides + 2) std::abort();
  }
  return 0;
}
