#pragma once
#include "headless/SqliteKeyValueStore.h"
#include "online/DeviceGameServices.h"
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pondle::headless {

// The device's game services with faults injected by name (pondle-sim's --fault and fault command):
// "signin-fail", "open-fail", "read-fail", "commit-fail" (the store's write fails half-way and is rolled back),
// "commit-crash" (the process dies half-way through the store's write), "commit-slow" (a commit takes
// SlowCommitPumps pumps, as on a slow network, where other calls take one), "save-corrupt" (the first open of
// each name in this process reads unreadable bytes in place of the stored ones, which stay intact).
//
// Each call is one posted piece of work that looks at the faults when it runs, as the network would, and then
// lets the device model do its work at once: the model answers on a queue of its own, pumped there and then.
class FaultInjectingServices : public platform::GameServices {
public:
  static constexpr int SlowCommitPumps = 30;

  FaultInjectingServices(std::unique_ptr<SqliteKeyValueStore> store, platform::MainThreadQueue& mainThread,
                         platform::Clock& clock, platform::Log& log, const std::vector<std::string>& faults = {});
  FaultInjectingServices(const FaultInjectingServices&) = delete;
  FaultInjectingServices& operator=(const FaultInjectingServices&) = delete;

  void SetFault(const std::string& name, bool on);
  bool HasFault(const std::string& name) const { return faults_.count(name) != 0; }
  // The model underneath, for the snapshot and the leaderboard screen.
  online::DeviceGameServices& Model() { return model_; }

  void Initialise(const ClientConfig& config) override { model_.Initialise(config); }
  bool HasSavedGameClient() override { return model_.HasSavedGameClient(); }
  void Authenticate(std::function<void(bool ok)> done) override;
  bool IsAuthenticated() override { return model_.IsAuthenticated(); }
  void OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) override;
  void ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) override;
  void CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                       std::function<void(Status)> done) override;
  std::int64_t PlayedTimeMs(int handle) override { return model_.PlayedTimeMs(handle); }
  void ReportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool ok)> done) override;
  void ShowLeaderboards() override;
  void SubmitRun(const std::string& replay) override { model_.SubmitRun(replay); }
  void KeepUnfinishedRun(const std::string& replay) override { model_.KeepUnfinishedRun(replay); }
  std::string CutShortRun() override { return model_.CutShortRun(); }
  void SendCutShortRun() override { model_.SendCutShortRun(); }
  void DropCutShortRun() override { model_.DropCutShortRun(); }
  std::optional<IssuedGame> TakeIssuedGame(const std::string& documents) override {
    return model_.TakeIssuedGame(documents);
  }
  bool OffersDaily() override { return model_.OffersDaily(); }
  DailyEntry Daily() override { return model_.Daily(); }
  void RefreshDaily() override { model_.RefreshDaily(); }
  bool OffersAccount() override { return model_.OffersAccount(); }
  std::string PlayerName() override { return model_.PlayerName(); }
  // StartDaily and the account's calls keep the interface's answers: the device model offers neither.

private:
  // Runs `work` at the `pumps`-th pump of the main thread from now, then what it asked of the model.
  void Post(std::function<void()> work, int pumps = 1);

  platform::MainThreadQueue& mainThread_;
  SqliteKeyValueStore* store_; // owned by model_
  platform::MainThreadQueue modelQueue_;
  online::DeviceGameServices model_;
  std::set<std::string> faults_;
  std::set<std::string> corrupted_; // names "save-corrupt" has already spoiled in this process
  std::set<int> spoiled_;           // handles that read the spoiled bytes until a commit on them
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pondle::headless
