#pragma once
#include <string>
#include <vector>

// Every picture and sound the art code makes, by the names the scene builders use.
// A sprite name that is not listed draws as a neutral placeholder; a clip name that is not
// listed plays as silence. Nothing here is downloaded: pictures are drawn and clips are
// synthesized by src/art itself.
//
// Sprites (S = square picture; 9 = nine-slice picture that stretches to any rectangle):
//
//  board
//   "dot/normal"                      S  white dot; the board tints it (normal and bonus colours)
//   "dot/thunder/0" .. "dot/thunder/3" S  frames of an electrified dot (animation set Thunder())
//   "bg/game", "bg/menu", "bg/splash"  S  full-screen backdrops (drawn to cover, never squashed)
//
//  monsters: K = M01 .. M12 (catchable), R01 .. R03 (bonus)
//   "monster/K"        S  looking at the player (state "Default")
//   "monster/K/right"  S  looking right; mirror it (flipX) for left
//   "monster/K/up"     S  looking up
//   "monster/K/down"   S  looking down
//   "monster/K/blink"  S  eyes shut
//   The bonus kinds are also reachable as "bonus/R01" .. "bonus/R03" (same suffixes).
//
//  killers: K = A01 .. A03
//   "saw/K"                    S  a spinning saw blade
//   "saw/K/0" .. "saw/K/3"     S  its spin frames (animation set Saw(K))
//
//  hazards
//   "obstacle/Ob01"                         S  thorns, up and active
//   "obstacle/Ob01/rise/0" .. ".../rise/3"  S  thorns coming out of the ground
//   "obstacle/Ob01/active/0", ".../active/1" S  thorns active (a glint running over them)
//   "obstacle/Ob02" .. "obstacle/Ob06"      S  blocks: rock, stump, crystal, crate, bush
//
//  icons (S)
//   "icon/combo", "icon/tick", "icon/step", "icon/star", "icon/settings", "icon/leaderboard",
//   "icon/play", "icon/close", "icon/music/on", "icon/music/off", "icon/sound/on",
//   "icon/sound/off", "icon/guide", "icon/credits", "icon/quit", "icon/clock", "icon/heart",
//   "icon/signin", "icon/burst" (the pop where a caught monster stood), "icon/start" (a ring round
//   the first dot of an open line)
//
//  gift box (S)
//   "gift/box"                          closed box
//   "gift/shaking/0" .. "gift/shaking/3" frames of the box shaking (ready to open)
//   "gift/empty"                        opened box
//
//  user interface
//   "ui/panel"        9  cream dialog panel with a soft border
//   "ui/panel/dark"   9  translucent dark panel (top bar, score board backing)
//   "ui/button"       9  green button (same as "ui/button/green")
//   "ui/button/green", "ui/button/orange", "ui/button/blue", "ui/button/red", "ui/button/grey"  9
//   "ui/round"        S  round button base (white; tint it)
//   "ui/bar/back"     9  empty track of a progress bar
//   "ui/bar/fill"     9  the bar's fill (white; tint it)
//   "ui/ribbon"       9  title ribbon for dialogs
//   "ui/tickbox/on", "ui/tickbox/off"  S  tick box faces
//   "ui/badge"        S  round counter badge
//   "ui/shade"        9  plain translucent black (dims the screen behind a dialog)
//   "logo/pond"       S  the game's emblem: a lily pad with a monster peeking out
//
// Clips: the music tunes "MENU", "GAMEPLAY1", "GAMEPLAY2", "GAMEPLAY3", "BONUS" (short loops) and
// the effects "DOT", "CAUGHT", "BONUS", "COMBO2", "COMBO3", "COMBO4", "COMBO5", "CLEAR_STAGE",
// "GAME_OVER", "CUT", "OBSTACLE", "OBSTACLE2", "SCORE_COUNT", "HIT_THORN", "HIT_SAW", "HIT_THUNDER",
// "EMPTY_LOOP" (a closed line that caught nothing), "LINE_DROPPED" (a line given up at its cap or for
// lack of steps).
// "BONUS" names both a tune and an effect: asked for on the music source it is the tune, on the
// effect source the effect.
namespace pondle::art {

// The kinds the art draws, in kind-number order (index = the kind's number - 1).
const std::vector<std::string>& MonsterKinds();  // "M01" .. "M12"
const std::vector<std::string>& BonusKinds();    // "R01" .. "R03"
const std::vector<std::string>& KillerKinds();   // "A01" .. "A03"
const std::vector<std::string>& ObstacleKinds(); // "Ob01" .. "Ob06" (Ob01 is the thorns)

// Sprite names by kind: "monster/M01", "bonus/R01", "saw/A01", "obstacle/Ob02".
std::string MonsterSprite(const std::string& kind);
std::string BonusSprite(const std::string& kind);
std::string KillerSprite(const std::string& kind);
std::string ObstacleSprite(const std::string& kind);

// Every sprite name listed above (animation frames included), and whether a name is one of them.
const std::vector<std::string>& SpriteNames();
bool IsKnownSprite(const std::string& name);

// The tunes and the effects, by their enum names in enum order.
const std::vector<std::string>& MusicNames();
const std::vector<std::string>& EffectNames();
bool IsKnownClip(const std::string& name);

} // namespace pondle::art
