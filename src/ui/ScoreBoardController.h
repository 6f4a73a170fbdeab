#pragma once
#include "engine/Component.h"

namespace pondle::engine {
class Button;
class GameObject;
class Text;
} // namespace pondle::engine

namespace pondle {

// The board between a cleared level and what follows it. The "BONUS STAGE" face offers the entry
// to the bonus stage; the "CONGRATULATIONS!" face shows the bonus points and, once continued,
// counts them into the score. The game controller drives the count one frame at a time.
class ScoreBoardController : public engine::Component {
public:
  engine::Button* button = nullptr;      // continue on the "CONGRATULATIONS!" face (bound to NextLevel)
  engine::Text* stepRemaining = nullptr; // "Bonus: " and the points still to count
  engine::Button* redeem = nullptr;      // entry to the bonus stage (bound to RedeemBonus)
  engine::GameObject* tips = nullptr;    // hint beside the entry control
  engine::Text* title = nullptr;         // the board's title
  float doneScore = 0;                   // points counted so far
  int score = 0;                         // points to count: the shown score times the balance step
  bool isBonus = false;                  // the "BONUS STAGE" face is up
  bool finish = false;                   // the count has reached `score`
  float time = 2;                        // seconds the whole count takes, whatever the points

  // Shows the board with the face for `isBonus`, the bonus line when `countBonus`, and a fresh count.
  void Show(int score, bool isBonus, bool countBonus);
  // Continued: the entry face drops its entry control; the other face starts its count sound and
  // drops its continue control.
  void TriggerContinue();
  // Advances the count by one frame, linearly so that it always takes `time` seconds, stopping
  // exactly on `score`; returns the points counted so far.
  int UpdateScoreRemaining(float deltaTime);
  bool IsFinishScore() const { return finish; }
  int Score() const { return score; }
  void Close();
};

} // namespace pondle
