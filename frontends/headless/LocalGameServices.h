#pragma once
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include "platform/GameServices.h"
#include "platform/Log.h"
#include "platform/memory/MainThreadQueue.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;

namespace pondle::headless {

// Game services kept on this machine: a signed-in local profile, saved games by name and leaderboards by
// id, in a SQLite file (in memory when the path is empty). Each call does its work when its completion is
// due: the completion is posted to the main-thread queue and runs at its next pump, never inside the call.
//
// Saved games keep their candidate versions: a commit on a handle whose version is still stored replaces
// it; a commit on a handle whose version another commit has already replaced is kept beside it as a
// conflict, and the next open keeps the most recently saved candidate only.
//
// Faults (by name, from --fault or SetFault): "signin-fail", "open-fail", "read-fail", "commit-fail"
// (the commit is rolled back half-way), "save-corrupt" (the first open of each name in this process reads
// unreadable bytes in place of the stored ones, which stay intact), "commit-crash" (the process dies half-way through a
// commit), "commit-slow" (a commit takes SlowCommitPumps pumps, as on a slow network, where an open takes one).
class LocalGameServices : public platform::GameServices {
public:
  using Score = online::ReportedScore;
  using Board = online::ReportedBoard;
  struct SavedGame {
    std::vector<std::uint8_t> bytes;
    std::int64_t modified; // local ticks of the last commit (or of the creation)
    std::int64_t playedMs;
  };

  static constexpr int SlowCommitPumps = 30;

  LocalGameServices(const std::string& path, platform::MainThreadQueue& mainThread, platform::Clock& clock,
                    platform::Log& log, const std::vector<std::string>& faults = {});
  ~LocalGameServices() override;
  LocalGameServices(const LocalGameServices&) = delete;
  LocalGameServices& operator=(const LocalGameServices&) = delete;

  // faults
  void SetFault(const std::string& name, bool on);
  bool HasFault(const std::string& name) const { return faults_.count(name) != 0; }

  // GameServices
  void Initialise(const ClientConfig& config) override;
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

  // what the store holds, without changing it
  // The version an open would keep now, or nothing when the name is not stored.
  std::optional<SavedGame> Peek(const std::string& name);
  // Every report to each board, in report order.
  std::vector<Board> Reports();
  // Each board's best `perBoard` scores, highest first (equal scores: the earlier first).
  std::vector<Board> BestScores(int perBoard);
  // {"signedIn", "save": {"bytes", "playedMinutes"} | null, "leaderboards": {"<id>": [{"score", "time"}]}}
  nlohmann::json View(const std::string& saveName);

  // Draws the leaderboard screen from the best scores; the front-end sets it once its engine exists.
  // Empty: the request is only logged.
  std::function<void(const std::vector<Board>&)> showScreen;

private:
  struct Opened {
    std::string name;
    std::int64_t version;
    std::int64_t playedMs;
    std::vector<std::uint8_t> bytes; // what the open found; reads give these
  };
  // Runs `work` at the `pumps`-th pump from now.
  void Post(std::function<void()> work, int pumps = 1);
  bool Exec(const char* sql);
  bool OpenNow(const std::string& name, Opened& out);
  bool CommitNow(Opened& game, const std::vector<std::uint8_t>& bytes, std::int64_t playedMs);
  void EnsureProfile();
  void Fail(const std::string& what);

  sqlite3* db_ = nullptr;
  platform::MainThreadQueue& mainThread_;
  platform::Clock& clock_;
  platform::Log& log_;
  std::set<std::string> faults_;
  std::set<std::string> corrupted_; // names "save-corrupt" has already spoiled in this process
  bool savedGameClient_ = false;
  bool signedIn_ = false;
  std::map<int, Opened> opened_;
  int nextHandle_ = 1;
  // Completions still queued when the store goes away must not run.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pondle::headless
