#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace pondle::platform {

// The game-services SDK: sign-in, cloud saved games and leaderboards.
// Every completion runs exactly once, on the main thread, never inside the call that started it.
class GameServices {
public:
  virtual ~GameServices() = default;

  // sign-in
  virtual void Authenticate(std::function<void(bool ok)> done) = 0;
  virtual bool IsAuthenticated() = 0;

  // saved games; a handle names an opened saved game, 0 is none
  enum class Status { Ok, Error };
  // Opens by name, resolving conflicts by "most recently saved wins"; creates a missing name empty.
  virtual void OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) = 0;
  virtual void ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) = 0;
  // Replaces the bytes atomically and sets the metadata's total played time.
  virtual void CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                               std::function<void(Status)> done) = 0;
  // Total played time stored with an opened saved game, in milliseconds.
  virtual std::int64_t PlayedTimeMs(int handle) = 0;

  // leaderboards
  virtual void ReportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool ok)> done) = 0;
  // Shows the services' own leaderboard screen.
  virtual void ShowLeaderboards() = 0;
};

} // namespace pondle::platform
