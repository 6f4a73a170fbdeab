#pragma once
#include "online/KeyValueStore.h"
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include "platform/GameServices.h"
#include "platform/Log.h"
#include "platform/memory/MainThreadQueue.h"
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pondle::online {

// Game services kept on the device: a local profile, saved games by name and leaderboards by id, in one entry
// ("services") of a key-value store (the browser's localStorage under "pondle."). Completions run on the main
// thread at the next pump, never inside the call that started them.
//
// An entry that does not read (cut short, not JSON, members of the wrong kind) is copied whole to
// "services.unreadable" (or that key with a time stamp when taken) and logged before anything overwrites it;
// what still reads is kept. If the store refuses the copy, nothing is stored in this session. A write the store
// refuses (a full quota) fails the commit or report that asked for it.
class DeviceGameServices : public platform::GameServices {
public:
  using Board = ReportedBoard;
  static constexpr std::size_t KeptReports = 200; // per board; older reports are dropped

  DeviceGameServices(std::unique_ptr<KeyValueStore> store, platform::MainThreadQueue& mainThread,
                     platform::Clock& clock, platform::Log& log);

  void Initialise(const ClientConfig& config) override { savedGameClient_ = config.savedGames; }
  bool HasSavedGameClient() override { return savedGameClient_; }
  void Authenticate(std::function<void(bool ok)> done) override;
  bool IsAuthenticated() override { return signedIn_; }
  void OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) override;
  void ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) override;
  void CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                       std::function<void(Status)> done) override;
  std::int64_t PlayedTimeMs(int handle) override;
  void ReportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool ok)> done) override;
  void ShowLeaderboards() override;

  // Each board's best `perBoard` scores, highest first (equal scores: the earlier first).
  std::vector<Board> BestScores(int perBoard) const;
  // Every kept report of each board, in report order.
  std::vector<Board> Reports() const { return BestScores(int(KeptReports)); }
  // The snapshot's view: {"signedIn", "save": {"bytes", "playedMinutes"} | null, "leaderboards"}.
  nlohmann::json View(const std::string& saveName) const;
  // Draws the leaderboard screen; set by the front-end once its engine exists.
  std::function<void(const std::vector<Board>&)> showScreen;

private:
  struct Opened {
    std::string name;
    std::int64_t playedMs;
    std::vector<std::uint8_t> bytes;
  };
  void Load();
  // Drops what does not read from a parsed entry; what was wrong, or empty.
  static std::string Repair(nlohmann::json& store);
  // Keeps an unreadable entry's text under a second key, or stops all writes when the store refuses.
  void KeepAside(const std::string& text, const std::string& problem, bool nothingReads);
  // False when the store refused the write (or writes are stopped).
  bool Save();
  void Post(std::function<void()> work) { mainThread_.Post(std::move(work)); }

  std::unique_ptr<KeyValueStore> entries_;
  platform::MainThreadQueue& mainThread_;
  platform::Clock& clock_;
  platform::Log& log_;
  bool savedGameClient_ = false;
  bool signedIn_ = false;
  bool readOnly_ = false; // an unreadable entry could not be kept aside: it must not be overwritten
  nlohmann::json store_; // {"profile": bool, "saves": {name: {"bytes", "modified", "playedMs"}}, "boards": {id: [...]}}
  std::map<int, Opened> opened_;
  int nextHandle_ = 1;
};

} // namespace pondle::online
