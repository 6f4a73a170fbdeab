#pragma once
#include "engine/Engine.h"
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pondle {

namespace text {
class Catalogue;
}
class GameManager;

// What a sighted player takes in at a glance, put into words for a screen reader: the level's goal, each catch
// and its points, the targets left, the steps left once they run low, why a line failed, a level cleared, the
// game over and its score. Told politely and without flooding: what happens in one moment goes out as one
// message, and messages are at least MinGapSeconds apart (a newer line of a kind replaces a waiting one).
// Its texts come from the catalogue, in the player's language. It only reads the game; nothing it does reaches
// game logic.
class Announcer {
public:
  static constexpr double MinGapSeconds = 1.5;
  static constexpr int LowSteps = 10; // from here down every change of the steps is told

  // Looks at the scene after a frame that took `seconds` of real time: the message to announce now, or empty.
  std::string Update(engine::Engine& engine, double seconds);

  // The spoken name of a target kind ("M01", "Combo", ...) in `texts`' language; a kind the catalogue does not
  // name is said as the document names it.
  static std::string KindName(const text::Catalogue& texts, const std::string& kind);

private:
  void Queue(const std::string& kind, std::string text);
  void Watch(GameManager& game);

  std::uint64_t gameObject_ = 0;   // the game controller's object now followed
  std::uint64_t noticeObject_ = 0; // and its scene's line notice
  bool goalShown_ = false;
  int score_ = 0, steps_ = 0, noticesSeen_ = 0;
  std::map<std::string, int> caught_;
  bool ended_ = false, overShown_ = false;
  std::vector<std::pair<std::string, std::string>> waiting_; // kind, text, in order of arrival
  double sinceLast_ = MinGapSeconds;
};

} // namespace pondle
