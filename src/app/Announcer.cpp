/*
 * Turns changes in a running game into short spoken lines. Once per frame, Update finds the game
 * and hands it to Watch, which compares it with the values remembered from the frame before and
 * queues a line for what changed. Each comparison ends by storing the new value even when nothing
 * is said, so a change is told at most once. Update then joins the waiting lines into one message
 * once enough time has passed since the last.
 */
#include "app/Announcer.h"
#include "data/LevelModel.h"
#include "engine/GameObject.h"
#include "engine/Text.h"
#include "game/GameManager.h"
#include "text/Catalogue.h"
#include "text/Languages.h"
#include "ui/GoalCard.h"
#include "ui/LineNotice.h"
#include <algorithm>

namespace pondle {

namespace {

struct Target {
  std::string kind;
  int count;
};

// Slots with an empty kind are skipped, and a game with no level gives an empty list, which Watch
// relies on below.
std::vector<Target> Targets(const GameManager& game) {
  std::vector<Target> out;
  if (!game.level) return out;
  const Achivement& a = game.level->achivement;
  for (auto [kind, count] :
       {std::pair{&a.first, a.first_count}, std::pair{&a.second, a.second_count}, std::pair{&a.third, a.third_count}})
    if (!kind->empty()) out.push_back({*kind, count});
  return out;
}

// "green blob: 4, combos: 2"
std::string Listed(const text::Catalogue& texts, const std::vector<Target>& targets) {
  std::string out;
  for (auto& t : targets)
    out += (out.empty() ? "" : ", ") +
           texts.Get("say.target", {{"kind", Announcer::KindName(texts, t.kind)}, {"count", t.count}});
  return out;
}

std::string TextOf(const engine::Text* text) {
  return text && text->gameObject().ActiveInHierarchy() ? text->text : "";
}

} // namespace

std::string Announcer::KindName(const text::Catalogue& texts, const std::string& kind) {
  std::string id = "say.kind." + kind;
  return texts.Has(id) || text::English().Has(id) ? texts.Get(id) : kind;
}

void Announcer::Queue(const std::string& kind, std::string text) {
  if (text.empty()) return;
  // The replaced line loses its place: with goal and caught waiting, a new goal leaves caught,
  // then goal.
  std::erase_if(waiting_, [&](const auto& line) { return line.first == kind; });
  waiting_.emplace_back(kind, std::move(text));
}

std::string Announcer::Update(engine::Engine& engine, double seconds) {
  // A negative time counts as zero, so it cannot lengthen the wait.
  sinceLast_ += std::max(0.0, seconds);
  GameManager* game = nullptr;
  if (auto* object = engine.FindObject(gameObject_)) game = object->GetComponent<GameManager>();
  if (!game)
    for (auto* object : engine.Objects())
      if ((game = object->GetComponent<GameManager>())) {
        // a new game: nothing of the last one carries over
        gameObject_ = object->Id();
        goalShown_ = ended_ = overShown_ = false;
        // Numbers start from where the game stands, so a game found at score 500 is not told as a
        // catch of 500 points.
        score_ = game->myScore;
        steps_ = game->myStep;
        caught_ = game->caughtTarget;
        noticesSeen_ = 0;
        waiting_.clear();
        break;
      }
  if (game)
    Watch(*game);
  else
    gameObject_ = 0;
  // Lines still waiting when the game goes away are kept and told once the gap allows.
  if (waiting_.empty() || sinceLast_ < MinGapSeconds) return {};
  std::string message;
  for (auto& line : waiting_) message += (message.empty() ? "" : " ") + line.second;
  waiting_.clear();
  sinceLast_ = 0;
  return message;
}

void Announcer::Watch(GameManager& game) {
  const text::Catalogue& texts = game.engine().Texts();
  std::vector<Target> targets = Targets(game);
  bool goalShowing = game.goalCard && game.goalCard->IsShowing();
  if (goalShowing && !goalShown_ && game.level)
    Queue("goal",
          texts.Get("say.goal",
                    {{"level", game.level->level}, {"targets", Listed(texts, targets)}, {"steps", game.myStep}}));
  goalShown_ = goalShowing;

  // Points are the gain since the last frame: 120 to 150 tells 30 points and score 150. A falling
  // score is only stored.
  if (game.myScore > score_)
    Queue("caught",
          texts.Get("say.caught", {{"points", std::int64_t(game.myScore) - score_}, {"score", game.myScore}}));
  score_ = game.myScore;

  // Catches that change while the goal card is up are stored unsaid.
  if (game.caughtTarget != caught_ && !goalShowing) {
    std::vector<Target> left;
    for (auto& t : targets) {
      auto got = game.caughtTarget.find(t.kind);
      // A target of 4 with 3 caught leaves 1; with 5 caught it gives -1 and drops out of the list.
      int remaining = t.count - (got != game.caughtTarget.end() ? got->second : 0);
      if (remaining > 0) left.push_back({t.kind, remaining});
    }
    // Without this check a level with no targets would be told as met, since nothing is left.
    if (!targets.empty())
      Queue("left", left.empty() ? texts.Get("say.met") : texts.Get("say.left", {{"targets", Listed(texts, left)}}));
  }
  caught_ = game.caughtTarget;

  // Going from 11 to 10 is told, from 1 to 0 is not.
  if (game.myStep != steps_ && game.myStep <= LowSteps && game.myStep > 0 && !goalShowing)
    Queue("steps", texts.Get("say.steps", {{"steps", game.myStep}}));
  steps_ = game.myStep;

  // The scene's line notice, looked for once per game (each frame would walk every object).
  LineNotice* notice = nullptr;
  if (auto* object = game.engine().FindObject(noticeObject_)) notice = object->GetComponent<LineNotice>();
  if (!notice)
    for (auto* object : game.engine().Objects())
      if ((notice = object->GetComponent<LineNotice>())) {
        noticeObject_ = object->Id();
        break;
      }
  if (notice) {
    // Comparing the count rather than the text lets the same notice be told again when it is shown
    // again.
    if (notice->TimesShown() > noticesSeen_) Queue("line", notice->Text());
    noticesSeen_ = notice->TimesShown();
  }

  bool over = game.gameOverBoard && game.gameOverBoard->ActiveInHierarchy();
  if (over && !overShown_)
    Queue("over",
          texts.Get("say.over", {{"title", TextOf(game.gameOverTitleMsg)}, {"message", TextOf(game.gameOverMessage)}}));
  else if (game.isEnd && !ended_ && !over && !targets.empty()) {
    // A kind missing from the catches counts as unmet. Targets are non-empty only when there is a
    // level, so the level can be read below.
    bool met = std::all_of(targets.begin(), targets.end(), [&](const Target& t) {
      auto got = game.caughtTarget.find(t.kind);
      return got != game.caughtTarget.end() && got->second >= t.count;
    });
    if (met) Queue("cleared", texts.Get("say.cleared", {{"level", game.level->level}}));
  }
  overShown_ = over;
  ended_ = game.isEnd;
}

} // namespace pondle
