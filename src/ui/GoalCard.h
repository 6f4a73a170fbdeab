#pragma once
#include "engine/Component.h"
#include <string>
#include <vector>

namespace pondle::engine {
class Image;
class RectTransform;
class Text;
} // namespace pondle::engine

namespace pondle {

struct LevelModel;

// The card that opens each level with its targets: a title and one row per target (its icon and the
// count to catch). It stays for `showFor` seconds of play time counted by its owner, or until it is
// tapped; its owner holds play meanwhile. The card keeps no game state beyond its own countdown.
class GoalCard : public engine::Component {
public:
  struct Row {
    engine::GameObject* row = nullptr; // shown for a used target slot
    engine::Image* icon = nullptr;
    engine::Text* count = nullptr;
  };

  // scene values
  engine::Text* title = nullptr;
  std::vector<Row> rows; // slots first, second, third
  float showFor = 1.5f;
  engine::Text* note = nullptr;           // what the level brings that is new; hidden while empty
  engine::GameObject* face = nullptr;     // what the card draws (its panel), hidden while a panel covers it
  engine::Image* shade = nullptr;         // the card's light shade over the screen, likewise
  engine::RectTransform* panel = nullptr; // grows by `noteHeight` while a note shows
  float noteHeight = 0;

  // Shows the targets of `level`: a monster kind's picture from `monsterSprites` (by picture number),
  // `combo` for the word "Combo".
  void Show(const LevelModel& level, const std::vector<std::string>& monsterSprites, const std::string& combo);
  // Counts `seconds` off the card's time; it closes when none is left.
  void Advance(float seconds);
  void Dismiss(); // a tap on the card
  // A line under the targets about what is new in this level; empty hides it. Set after Show.
  void SetNote(const std::string& text);
  // While a panel covers the card it draws nothing (the card still counts as showing, and its time waits).
  void SetCovered(bool covered);
  bool IsShowing() const;
  float SecondsLeft() const { return secondsLeft_; }

private:
  float secondsLeft_ = 0;
  bool placed_ = false; // the panel's own height and place are known
  float baseHeight_ = 0;
  float baseY_ = 0;
};

} // namespace pondle
