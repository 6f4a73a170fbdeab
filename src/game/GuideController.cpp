#include "game/GuideController.h"
#include "actors/MobController.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "board/Node.h"
#include "data/DataManager.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/LineRenderer.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "platform/Prefs.h"
#include "ui/GoalCard.h"
#include "ui/ScoreBoardController.h"
#include "ui/TutorialController.h"
#include <algorithm>
#include <cmath>

namespace pondle {

const char* GuideController::TipName(Tip tip) {
  switch (tip) {
  case Tip::YourTurn:
    return "yourTurn";
  case Tip::Segment:
    return "segment";
  case Tip::Caught:
    return "caught";
  case Tip::Targets:
    return "targets";
  case Tip::Broken:
    return "broken";
  case Tip::GiftBar:
    return "giftBar";
  case Tip::BonusMonster:
    return "bonusMonster";
  case Tip::FewSteps:
    return "fewSteps";
  case Tip::BonusOffer:
    return "bonusOffer";
  case Tip::BonusStage:
    return "bonusStage";
  case Tip::BonusBoard:
    return "bonusBoard";
  case Tip::Saw:
    return "saw";
  case Tip::Shock:
    return "shock";
  case Tip::Thorn:
    return "thorn";
  case Tip::Block:
    return "block";
  case Tip::Combo:
    return "combo";
  case Tip::Count:
    break;
  }
  return "";
}

bool GuideController::FirstGameGuided(platform::Prefs& prefs) {
  return (prefs.GetInt(GuideKey, 0) & FirstLoopBit) == 0;
}

void GuideController::LoadSeen() {
  if (loaded_) return;
  loaded_ = true;
  if (platform::Prefs* prefs = engine().platform.prefs) seen_ = prefs->GetInt(GuideKey, 0) & ~FirstLoopBit;
}

void GuideController::Awake() {
  LoadSeen();
  if (hand) hand->SetActive(false);
  if (demoLine) demoLine->enabled = false;
  if (tipBox) tipBox->SetActive(false);
}

void GuideController::Start() {
  // The game controller opened its start panel as it woke; the first game's is the guided one.
  for (engine::GameObject* object : engine().Objects())
    if (auto* panel = object->GetComponent<TutorialController>(); panel && panel->firstGame) {
      startPanel_ = panel;
      step_ = Step::Demo;
    }
  if (game) lastScore_ = game->myScore;
}

void GuideController::Remember(int bits) {
  seen_ |= bits;
  platform::Prefs* prefs = engine().platform.prefs;
  if (prefs) prefs->SetInt(GuideKey, prefs->GetInt(GuideKey, 0) | bits);
}

void GuideController::Offer(Tip tip, bool now) {
  if (tip == Tip::Count || Seen(tip) || tip == tip_) return;
  auto queued = std::find(queue_.begin(), queue_.end(), tip);
  if (now) {
    // What the player's own line just did is told at once: it goes first, and the tip on show makes way.
    if (queued != queue_.end()) queue_.erase(queued);
    queue_.insert(queue_.begin(), tip);
    tipLeft_ = 0;
  } else if (queued == queue_.end()) {
    queue_.push_back(tip);
  }
}

void GuideController::OnLineCaught() {
  if (step_ == Step::YourTurn || step_ == Step::Demo) {
    step_ = Step::Done;
    Remember(FirstLoopBit | (1 << int(Tip::YourTurn)));
  }
  Offer(Tip::Caught, true);
  Offer(Tip::Targets);
}

void GuideController::OnLevelSetUp() {
  // The board sets up the first level as it wakes, which may come before this object's own waking.
  LoadSeen();
  if (!game || !game->level) return;
  const LevelModel& level = *game->level;
  bool shock = false, block = false;
  if (auto layout = DataManager::GetInstance().GetObstacleMap(level))
    for (const ObstaclePath& piece : layout->paths) (piece.isWalkingPath ? block : shock) = true;
  const Achivement& a = level.achivement;
  bool combo = a.first == "Combo" || a.second == "Combo" || a.third == "Combo";
  std::pair<Tip, bool> brings[] = {{Tip::Saw, !level.disturb.empty()},
                                   {Tip::Shock, shock},
                                   {Tip::Thorn, level.thorn_count > 0},
                                   {Tip::Block, block},
                                   {Tip::Combo, combo}};
  std::string note;
  for (auto [tip, present] : brings) {
    if (!present || Seen(tip)) continue;
    if (!note.empty()) note += "\n";
    note += texts[std::size_t(tip)];
    // Read on the card, and again as the level's first lines once it has gone.
    Offer(tip);
  }
  if (game->goalCard) game->goalCard->SetNote(note);
}

void GuideController::Update() {
  float dt = engine().UnscaledDeltaTime();
  if (step_ == Step::Demo && !startPanel_) step_ = Step::YourTurn;
  Watch();
  Animate(dt);
  ShowNext(dt);
}

void GuideController::Watch() {
  if (!game) return;
  bool playing = !game->isEnd && !game->playHeld;
  if (playing && game->isPress && game->dotline && game->dotline->step >= 1) Offer(Tip::Segment);
  if (playing && !game->isBonus) {
    if (game->skillProgress > 0) Offer(Tip::GiftBar);
    if (game->bonusMonster) Offer(Tip::BonusMonster);
    if (game->myStep <= fewSteps && game->myStep > 3) Offer(Tip::FewSteps);
  }
  if (playing && game->isBonus) Offer(Tip::BonusStage);
  // The score board comes only before a bonus stage (its entry face) and after one (its count).
  if (ScoreBoardController* board = game->nextLevelBoard; board && board->gameObject().ActiveInHierarchy())
    Offer(board->isBonus ? Tip::BonusOffer : Tip::BonusBoard);
}

void GuideController::ShowNext(float dt) {
  if (tip_ != Tip::Count) {
    tipLeft_ -= dt;
    if (tipLeft_ <= 0) tip_ = Tip::Count;
  }
  // The game-over and final boards end what the tips were about: the tip on show goes with the game, and
  // none is drawn over the board's shade.
  bool over = game && game->gameOverBoard && game->gameOverBoard->ActiveInHierarchy();
  if (over) tip_ = Tip::Count;
  // Nothing new starts under a panel or the goal card: what they hold, the player cannot try.
  bool held = (game && game->playHeld) || over;
  if (tip_ == Tip::Count && !held) {
    // A tip that is no longer news (shown meanwhile) is skipped.
    while (!queue_.empty() && Seen(queue_.front())) queue_.erase(queue_.begin());
    if (!queue_.empty()) {
      tip_ = queue_.front();
      queue_.erase(queue_.begin());
      tipLeft_ = tipSeconds;
      Remember(1 << int(tip_));
    }
  }
  std::string text;
  if (tip_ != Tip::Count)
    text = texts[std::size_t(tip_)];
  else if (step_ == Step::YourTurn && !held)
    text = texts[std::size_t(Tip::YourTurn)];
  if (tipText) tipText->text = text;
  if (tipBox) tipBox->SetActive(!text.empty());
}

bool GuideController::ChooseDemo() {
  if (!game || !game->dotMap) return false;
  DotMap& board = *game->dotMap;
  if (board.col < 3 || board.row < 3) return false;
  // The monster nearest the middle of the board, with a ring of plain dots one dot out around it.
  MobController* best = nullptr;
  std::vector<Node*> bestRing;
  float bestDistance = 0;
  static constexpr int ring[][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
  for (MobController* m : game->mobs) {
    if (m->isCaught) continue;
    engine::Vec3 at3 = m->gameObject().Position();
    engine::Vec2 at{at3.x, at3.y};
    Node* nearest = nullptr;
    float nearestDistance = 0;
    for (auto& column : board.nodes)
      for (Node& node : column) {
        float d = engine::Vec2::Distance(node.getPos(), at);
        if (!nearest || d < nearestDistance) nearest = &node, nearestDistance = d;
      }
    if (!nearest) continue;
    int cx = std::clamp(nearest->gridX, 1, board.col - 2), cy = std::clamp(nearest->gridY, 1, board.row - 2);
    std::vector<Node*> dots;
    for (auto& step : ring) {
      Node* dot = board.GetNode(cx + step[0], cy + step[1]);
      if (!dot || dot->isLight) break;
      dots.push_back(dot);
    }
    if (dots.size() != std::size(ring)) continue;
    float d = engine::Vec2::Distance(at, {0, 0});
    if (!best || d < bestDistance) best = m, bestRing = dots, bestDistance = d;
  }
  if (!best) return false;
  demoDots_ = std::move(bestRing);
  demoTime_ = 0;
  return true;
}

void GuideController::Animate(float dt) {
  bool showing = step_ == Step::Demo && (!demoDots_.empty() || ChooseDemo());
  if (hand) hand->SetActive(showing);
  if (demoLine) demoLine->enabled = showing;
  if (!showing) return;
  demoTime_ += dt;
  int segments = int(demoDots_.size()) - 1;
  float drawing = float(segments) * segmentSeconds;
  float t = std::fmod(demoTime_, drawing + holdSeconds);
  std::vector<engine::Vec2> points;
  if (t < drawing) {
    int k = std::min(segments - 1, int(t / segmentSeconds));
    float f = (t - float(k) * segmentSeconds) / segmentSeconds;
    for (int i = 0; i <= k; ++i) points.push_back(demoDots_[std::size_t(i)]->getPos());
    engine::Vec2 a = demoDots_[std::size_t(k)]->getPos(), b = demoDots_[std::size_t(k) + 1]->getPos();
    handAt_ = {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    points.push_back(handAt_);
    demoDrawn_ = k;
  } else {
    for (Node* dot : demoDots_) points.push_back(dot->getPos());
    handAt_ = points.back();
    demoDrawn_ = segments;
  }
  if (demoLine) {
    demoLine->SetPositionCount(int(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) demoLine->SetPosition(int(i), {points[i].x, points[i].y, 0});
  }
  if (hand) {
    engine::Vec3 at = hand->Position();
    hand->SetPosition({handAt_.x - fingertip.x, handAt_.y - fingertip.y, at.z});
  }
}

} // namespace pondle
