#pragma once
#include "online/KeyValueStore.h"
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
#include <string>
#include <vector>

namespace pondle::online {

// Game services kept on the device: a local profile, saved games by name and leaderboards by id, in two entries
// of a key-value store ("services": the profile and the saved games; "services.boards": the reports), so that
// a damaged stretch of the reports cannot take the saved games with it. The browser keeps them in localStorage
// under "pondle.", the native build in a SQLite file. Completions run on the main thread at the next pump, never
// inside the call that started them.
//
// Saved games keep their candidate versions: a commit on a handle whose version is still stored replaces it; a
// commit on a handle whose version another commit has already replaced is kept beside it, and the next open keeps
// the most recently saved candidate only (the stored version shown is always that one).
//
// Each board keeps at most KeptReports reports: its KeptBest best and the newest, so neither the all-time table
// nor today's loses what it shows.
//
// An entry that does not read (cut short, not JSON, members of the wrong kind) is copied whole to
// "<key>.unreadable" (or that key with a time stamp when taken) and logged before anything overwrites it; what
// still reads is kept. If the store refuses the copy, nothing is stored in this session. A write the store refuses
// (a full quota) fails the commit or report that asked for it.
class DeviceGameServices : public platform::GameServices {
public:
  using Board = ReportedBoard;
  static constexpr std::size_t KeptReports = 200; // per board
  static constexpr std::size_t KeptBest = 100;    // of those, the best are never dropped for newer ones

  struct SavedGame {
    std::vector<std::uint8_t> bytes;
    std::int64_t modified; // local ticks of the commit (or of the creation)
    std::int64_t playedMs;
  };

  // What a store of an earlier layout held, to be written as this model's entries.
  struct Imported {
    struct Profile {
      std::string name;
      std::int64_t created;
    };
    struct Save {
      std::string name;
      std::int64_t version;
      SavedGame game;
    };
    std::optional<Profile> profile;
    std::vector<Save> saves;    // every candidate version of every name
    std::vector<Board> reports; // in report order
  };
  // Writes `data` into `store` as this model's entries, leaving alone an entry the store already holds. False
  // when the store refuses a write.
  static bool Import(KeyValueStore& store, const Imported& data);

  DeviceGameServices(std::unique_ptr<KeyValueStore> store, platform::MainThreadQueue& mainThread,
                     platform::Clock& clock, platform::Log& log);
  DeviceGameServices(const DeviceGameServices&) = delete;
  DeviceGameServices& operator=(const DeviceGameServices&) = delete;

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
  // Draws the screen at the next pump; a player who is not signed in gets an error line instead.
  void ShowLeaderboards() override;

  // what the store holds, without changing it
  // The version an open would keep now, or nothing when the name is not stored.
  std::optional<SavedGame> Peek(const std::string& name) const;
  // Each board's best `perBoard` scores, highest first (equal scores: the earlier first); boards by id.
  std::vector<Board> BestScores(int perBoard) const;
  // Every kept report of each board, in report order; boards by id.
  std::vector<Board> Reports() const;
  // The profile made at the first sign-in ("Local player"); empty for one an earlier version made without one.
  std::string ProfileName() const;
  // The snapshot's view: {"signedIn", "save": {"bytes", "playedMinutes"} | null, "leaderboards"}.
  nlohmann::json View(const std::string& saveName) const;
  // Draws the leaderboard screen; set by the front-end once its engine exists.
  std::function<void(const std::vector<Board>&)> showScreen;

private:
  struct Opened {
    std::string name;
    std::int64_t version;
    std::int64_t playedMs;
    std::vector<std::uint8_t> bytes;
  };
  void Load();
  // The entry under `key` as an object ({} when absent or when nothing in it reads).
  nlohmann::json ReadEntry(const std::string& key, std::string (*repair)(nlohmann::json&));
  // Keeps an unreadable entry's text under a second key, or stops all writes when the store refuses.
  void KeepAside(const std::string& key, const std::string& text, const std::string& problem, bool nothingReads);
  // False when the store refused the write (or writes are stopped).
  bool SaveServices();
  bool SaveBoards();
  void Post(std::function<void()> work);

  std::unique_ptr<KeyValueStore> entries_;
  platform::MainThreadQueue& mainThread_;
  platform::Clock& clock_;
  platform::Log& log_;
  bool savedGameClient_ = false;
  bool signedIn_ = false;
  bool readOnly_ = false;    // an unreadable entry could not be kept aside: it must not be overwritten
  bool boardsStored_ = true; // false while reports moved out of an older services entry are kept nowhere else
  nlohmann::json services_;  // {"profile", "profileName", "profileCreated", "saves": {name: version + "others"}}
  nlohmann::json boards_;    // {id: [{"score", "time"}, ...]}
  std::map<int, Opened> opened_;
  int nextHandle_ = 1;
  // Completions still queued when the services go away must not run.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pondle::online
