#pragma once
#include <optional>
#include <string>

namespace pondle::web {

// The replays of the last few games in the page's localStorage, and the one of a game still running
// (kept whenever the page is hidden, so a game cut short by closing the page can be sent later).
class ReplayShelf {
public:
  static constexpr int Kept = 5; // finished games kept; older ones are removed

  void Keep(const std::string& replay); // a finished game; the game still running is done with
  std::optional<std::string> Last() const;
  void KeepOpen(const std::string& replay);
  std::optional<std::string> Open() const;
  void DropOpen(); // the game cut short will not be continued
};

} // namespace pondle::web
