#pragma once
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include <array>
#include <string>
#include <vector>

namespace pondle::engine {
class LineRenderer;
class Text;
} // namespace pondle::engine

namespace pondle {

class GameManager;
class Node;
class TutorialController;

namespace platform {
class Prefs;
}

// The guide of a newcomer's first games. While the first game's start panel is up, a hand draws a loop
// around a monster on the board; once it is closed the player is asked for a loop of their own; and each
// rule, each hazard and each part of the screen gets one short line the first time it matters (on the
// level's goal card too, for what a level brings). Every line is shown once per device.
//
// It only draws: it reads the game and never changes it, draws no random number and holds nothing. What
// holds play at the start is the game's own start panel, opened as the "Tips" preference says and closed
// by a control the replay records, so a recorded game plays the same with or without the guide.
class GuideController : public engine::Component {
public:
  enum class Step {
    Off,      // no guided start in this game
    Demo,     // the start panel is up; the hand draws its loop
    YourTurn, // the player's own first loop is awaited
    Done,     // the player has caught something with a loop of their own
  };
  // The one-line tips, in the order of the bits that record them.
  enum class Tip {
    YourTurn,     // the player's own first loop
    Segment,      // the first segment drawn: it costs a step
    Caught,       // the first catch: catches give steps back
    Targets,      // what clears a level
    Broken,       // a monster or a thorn cut the line
    GiftBar,      // the combo meter first moved
    BonusMonster, // the first bonus monster
    FewSteps,     // the budget first ran low
    BonusOffer,   // the score board first offers the bonus stage
    BonusStage,   // the bonus stage's own board first runs
    BonusBoard,   // the score board first counts a bonus stage's points
    Saw,          // a level first brings killers
    Shock,        // a level first brings electrified dots
    Thorn,        // a level first brings thorns
    Block,        // a level first brings blocks
    Combo,        // a level first has a combo target
    Count
  };
  static constexpr int TipCount = int(Tip::Count);
  static const char* TipName(Tip tip); // "yourTurn", "segment", ... (the snapshot's names)

  // Preference key: one bit per tip shown (bit i for Tip i), and FirstLoopBit once the player's own loop
  // has caught something in a guided game. Absent: nothing shown yet.
  static constexpr const char* GuideKey = "Guide";
  static constexpr int FirstLoopBit = 1 << 30;
  // The next game opens with the guided start (the player has not yet caught with a loop of their own).
  static bool FirstGameGuided(platform::Prefs& prefs);

  // scene values
  GameManager* game = nullptr;
  engine::GameObject* hand = nullptr;       // world sprite of the hand
  engine::Vec2 fingertip{0, 0};             // from the hand's position to its fingertip, world units
  engine::LineRenderer* demoLine = nullptr; // the hand's line
  engine::GameObject* tipBox = nullptr;     // the one-line tip, shown while it has a text
  engine::Text* tipText = nullptr;
  std::array<std::string, TipCount> texts; // what each tip says
  float tipSeconds = 4.5f;                 // how long one tip stays (real time)
  float segmentSeconds = 0.4f;             // the hand's time per segment
  float holdSeconds = 1.2f;                // the closed loop stays this long before the hand starts again
  int fewSteps = 15;                       // a budget at or below this is running low

  // what the guide shows now
  Step CurrentStep() const { return step_; }
  // The tip on show; Tip::Count for none.
  Tip CurrentTip() const { return tip_; }
  bool Seen(Tip tip) const { return (seen_ & (1 << int(tip))) != 0; }
  // The hand's loop (first dot again at the end) and how many of its segments are drawn.
  const std::vector<Node*>& DemoDots() const { return demoDots_; }
  int DemoDrawn() const { return demoDrawn_; }
  engine::Vec2 HandAt() const { return handAt_; }

  // callbacks of the game controller
  void OnLevelSetUp();
  void OnLineBroken() { Offer(Tip::Broken, true); }
  void OnLineCaught();

  void Awake() override;
  void Start() override;
  void Update() override;

private:
  // Queues `tip` unless it has been shown; it shows once nothing else does, or next when `now`.
  void Offer(Tip tip, bool now = false);
  void ShowNext(float dt);
  void Remember(int bits);
  void LoadSeen(); // reads what this device has been shown, once
  void Watch();
  void Animate(float dt);
  bool ChooseDemo();

  Step step_ = Step::Off;
  Tip tip_ = Tip::Count;
  float tipLeft_ = 0;
  std::vector<Tip> queue_;
  int seen_ = 0;
  bool loaded_ = false;
  engine::Ref<TutorialController> startPanel_;
  std::vector<Node*> demoDots_;
  int demoDrawn_ = 0;
  float demoTime_ = 0;
  engine::Vec2 handAt_{0, 0};
  int lastScore_ = 0;
};

} // namespace pondle
