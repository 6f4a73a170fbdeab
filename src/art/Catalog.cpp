/*
 * Holds the names of the pictures and clips and answers whether a name is one of them. The kind
 * lists feed MakeSpriteNames, whose result SpriteNames keeps and IsKnownSprite copies into a hash
 * set. Each list is a function-local static: it is built once, on first use, so one list can rely
 * on another without depending on start-up order, and the returned references stay valid while the
 * program runs.
 */
#include "art/Catalog.h"
#include <algorithm>
#include <unordered_set>

namespace pondle::art {

// Counts from 1 and pads to two digits: ("M", 12) gives "M01" to "M09", then "M10" to "M12". A
// count of 0 gives an empty list.
static std::vector<std::string> Numbered(const std::string& prefix, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(prefix + (i < 10 ? "0" : "") + std::to_string(i));
  return out;
}

const std::vector<std::string>& MonsterKinds() {
  static const std::vector<std::string> kinds = Numbered("M", 12);
  return kinds;
}
const std::vector<std::string>& BonusKinds() {
  static const std::vector<std::string> kinds = Numbered("R", 3);
  return kinds;
}
const std::vector<std::string>& KillerKinds() {
  static const std::vector<std::string> kinds = Numbered("A", 3);
  return kinds;
}
const std::vector<std::string>& ObstacleKinds() {
  static const std::vector<std::string> kinds = Numbered("Ob", 6);
  return kinds;
}

// The kind is not checked here: an unknown one simply yields a name that IsKnownSprite rejects.
std::string MonsterSprite(const std::string& kind) { return "monster/" + kind; }
std::string BonusSprite(const std::string& kind) { return "bonus/" + kind; }
std::string KillerSprite(const std::string& kind) { return "saw/" + kind; }
std::string ObstacleSprite(const std::string& kind) { return "obstacle/" + kind; }

static std::vector<std::string> MakeSpriteNames() {
  std::vector<std::string> n = {"dot/normal", "bg/game", "bg/menu", "bg/splash"};
  for (int i = 0; i < 4; ++i) n.push_back("dot/thunder/" + std::to_string(i));
  // The empty suffix keeps the bare name, so each call adds five entries: "monster/M01" itself,
  // then its right, up, down and blink faces.
  auto faces = [&](const std::string& base) {
    for (const char* suffix : {"", "/right", "/up", "/down", "/blink"}) n.push_back(base + suffix);
  };
  for (auto& k : MonsterKinds()) faces(MonsterSprite(k));
  // Bonus kinds are listed under both prefixes, so either spelling is known: 3 kinds x 2 prefixes
  // x 5 faces = 30 names.
  for (auto& k : BonusKinds()) {
    faces(MonsterSprite(k));
    faces(BonusSprite(k));
  }
  for (auto& k : KillerKinds()) {
    n.push_back(KillerSprite(k));
    for (int i = 0; i < 4; ++i) n.push_back(KillerSprite(k) + "/" + std::to_string(i));
  }
  for (auto& k : ObstacleKinds()) n.push_back(ObstacleSprite(k));
  for (int i = 0; i < 4; ++i) n.push_back("obstacle/Ob01/rise/" + std::to_string(i));
  for (int i = 0; i < 2; ++i) n.push_back("obstacle/Ob01/active/" + std::to_string(i));
  for (const char* icon : {"combo",       "burst",   "start", "tick",     "step",      "star",     "settings",
                           "leaderboard", "play",    "close", "music/on", "music/off", "sound/on", "sound/off",
                           "guide",       "credits", "quit",  "clock",    "heart",     "signin",   "hand"})
    n.push_back(std::string("icon/") + icon);
  n.push_back("gift/box");
  for (int i = 0; i < 4; ++i) n.push_back("gift/shaking/" + std::to_string(i));
  n.push_back("gift/empty");
  for (const char* ui :
       {"panel", "panel/dark", "button", "button/green", "button/orange", "button/blue", "button/red", "button/grey",
        "round", "bar/back", "bar/fill", "ribbon", "tickbox/on", "tickbox/off", "badge", "shade"})
    n.push_back(std::string("ui/") + ui);
  n.push_back("logo/pond");
  return n;
}

const std::vector<std::string>& SpriteNames() {
  static const std::vector<std::string> names = MakeSpriteNames();
  return names;
}

// The match is exact, including case and padding: "monster/M01" is known, "monster/M1" is not.
bool IsKnownSprite(const std::string& name) {
  static const std::unordered_set<std::string> known(SpriteNames().begin(), SpriteNames().end());
  return known.count(name) != 0;
}

// The order matters: SoundArt::Synthesize uses a tune's index here to pick its entry in the Tunes
// table, so a change to this list needs the same change there.
const std::vector<std::string>& MusicNames() {
  static const std::vector<std::string> names = {"MENU", "GAMEPLAY1", "GAMEPLAY2", "GAMEPLAY3", "BONUS"};
  return names;
}

const std::vector<std::string>& EffectNames() {
  static const std::vector<std::string> names = {"DOT",         "CAUGHT",     "BONUS",       "COMBO2",    "COMBO3",
                                                 "COMBO4",      "COMBO5",     "CLEAR_STAGE", "GAME_OVER", "CUT",
                                                 "OBSTACLE",    "OBSTACLE2",  "SCORE_COUNT", "HIT_THORN", "HIT_SAW",
                                                 "HIT_THUNDER", "EMPTY_LOOP", "LINE_DROPPED"};
  return names;
}

// "BONUS" is in both lists, so a true result does not tell a tune from an effect.
bool IsKnownClip(const std::string& name) {
  auto has = [&](const std::vector<std::string>& v) { return std::find(v.begin(), v.end(), name) != v.end(); };
  return has(MusicNames()) || has(EffectNames());
}

} // namespace pondle::art
