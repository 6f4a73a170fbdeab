#pragma once
#include <map>
#include <string>
#include <vector>

namespace pondle::check {

// One finding about the documents: "level.json: data[7].achivement.second: ..."
struct Problem {
  bool error = true; // false: a warning (the game copes, but the designer probably meant something else)
  std::string text;
  int count = 1; // the problems this line stands for: more for the line that sums up those not listed
};

// Lines listed for one rule; the rest of that rule's problems are summed up in one line, so a hostile document
// cannot make the checker print without bound.
constexpr int ProblemsListedPerRule = 20;

// The sizes of the picture arrays the game-play scene indexes by a kind's picture number.
struct PictureCounts {
  int monsters = 0;  // catchable kinds (also the bonus-stage list and the targets)
  int killers = 0;   // saws
  int bonus = 0;     // "R01" .. "R03"
  int obstacles = 0; // blocks, electrified dots and thorns
  // The counts of the art the game draws.
  static PictureCounts FromArt();
};

// Reads the five documents exactly as the game does and reports every rule they break (at most
// ProblemsListedPerRule lines for each, then one line with the count of the rest).
// `texts` maps each key ("config", "level", "monster", "path", "obstacle") to its document text;
// a key that is absent or empty is a missing document.
std::vector<Problem> CheckDocuments(const std::map<std::string, std::string>& texts, const PictureCounts& pictures);

} // namespace pondle::check
