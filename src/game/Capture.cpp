#include "actors/MobController.h"
#include "board/Dotline.h"
#include "board/Node.h"
#include "data/DataManager.h"
#include "engine/Camera.h"
#include "game/GameManager.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "ui/GameTopBar.h"
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace pondle {

namespace {

const std::string kNoName;

// A combo band's label comes from the configuration ("Triple!"): the language's own word for it where the
// catalogue has one ("combo.triple"), else the label as the configuration gives it.
std::string ComboLabel(const std::string& label, const text::Catalogue& texts) {
  std::string id = "combo.";
  for (char c : label)
    if (std::isalnum(static_cast<unsigned char>(c))) id += char(std::tolower(static_cast<unsigned char>(c)));
  return text::English().Has(id) ? texts.Get(id) : label;
}

void PlaySfx(SoundController::SFX effect) {
  if (SoundController* sound = SoundController::Instance) sound->PlaySFX(effect);
}

// The target slots of a level that are in use: the first always, the others when named.
struct Slot {
  const std::string* name;
  int count;
};
int UsedSlots(const LevelModel& lv, Slot (&slots)[3]) {
  const Achivement& a = lv.achivement;
  int n = 0;
  slots[n++] = {&a.first, a.first_count};
  if (!a.second.empty()) slots[n++] = {&a.second, a.second_count};
  if (!a.third.empty()) slots[n++] = {&a.third, a.third_count};
  return n;
}

} // namespace

int GameManager::CaughMonsters(int burnedStep, int& step) {
  // Few kinds are caught at once: a small flat tally beats a map here.
  std::pair<std::string, int> tally[bonusMonsters];
  int kinds = 0;
  int count = 0;
  std::int64_t sum = 0;      // of at most bonusMonsters scores: no overflow in 64 bits
  std::int64_t returned = 0; // steps the caught monsters give back, likewise
  bool gotBonus = false;

  std::size_t kept = 0;
  for (std::size_t i = 0; i < mobs.size(); ++i) {
    MobController* m = mobs[i];
    if (m->isCaught || !m->CheckCaught()) {
      mobs[kept++] = m;
      continue;
    }
    const std::string& kind = m->config && m->config->id ? *m->config->id : kNoName;
    int k = 0;
    while (k < kinds && tally[k].first != kind) ++k;
    if (k == kinds && kinds < bonusMonsters) tally[kinds++] = {kind, 0};
    if (k < kinds) tally[k].second += 1;
    sum += m->score();
    IsTaken[m->PathIndex] = false;
    returned += m->step();
    m->Caught();
    count += 1;
  }

  if (MobController* b = bonusMonster.get(); b && !b->isCaught && b->CheckCaught()) {
    IsTaken[b->PathIndex] = false;
    int gift = b->step();
    b->Caught();
    engine().StartSequence(*this, RedeemGift(gift)); // the gift is in myStep once this returns
    bonusMonster = nullptr;
    gotBonus = true;
    count += 1;
  }

  step = engine::SaturatedInt(step + returned);
  if (count == 0) return 0;
  int points = engine::SaturatedInt(sum);
  PlaySfx(gotBonus ? SoundController::SFX::BONUS : SoundController::SFX::CAUGHT);
  mobs.resize(kept);

  const DataManager& data = DataManager::GetInstance();
  std::optional<Combo> band = data.config.GetComboMessage(count);
  if (band) {
    points = engine::SaturatedInt(std::int64_t(points) * band->reward);
    int gain = 0;
    SoundController::SFX sound = SoundController::SFX::COMBO2;
    switch (band->id) {
    case 1:
      gain = 5, sound = SoundController::SFX::COMBO2;
      break;
    case 2:
      gain = 7, sound = SoundController::SFX::COMBO3;
      break;
    case 3:
      gain = 10, sound = SoundController::SFX::COMBO4;
      break;
    case 4:
      gain = 15, sound = SoundController::SFX::COMBO5;
      break;
    default:
      break;
    }
    if (gain > 0) {
      if (!isBonus) skillProgress += gain;
      PlaySfx(sound);
    }
    if (!isBonus) {
      // A capture that brings the bonus monster's gift pays no meter gift as well; the meter waits.
      if (gotBonus || skillProgress < 100) {
        if (gameTopBar) gameTopBar->UpdateBonus(skillProgress);
      } else {
        skillProgress -= 100;
        engine().StartSequence(*this, RedeemGift(skillStepRewards));
        if (gameTopBar) gameTopBar->UpdateBonus(skillProgress);
        if (skillStepRewards <= 129) skillStepRewards += 10;
      }
    }
  }

  AddScore(points);
  PlayServiceController::GetInstance().UpdateScore(myScore);
  rankedScore = myScore;
  stepsLeftPoints_ = 0;
  ShowScore();
  // A gift that left 3 steps or fewer has already ended the game: nothing more to settle.
  if (isEnd) return count;

  if (dotline && dotline->root) {
    if (engine::Camera* camera = engine().MainCamera()) {
      engine::Vec2 p = camera->WorldToScreenPoint({dotline->root->getPos(), 0});
      const text::Catalogue& texts = engine().Texts();
      ShowFlyingMessage("+" + texts.Number(points), camera->ScreenToViewportPoint(p), false, 0);
      if (count >= 2) {
        // Screen pixels run downward here, so "below" is a larger y.
        engine::Vec2 below{p.x, p.y + 50};
        ShowFlyingMessage(band ? ComboLabel(band->label, texts) : std::string(), camera->ScreenToViewportPoint(below),
                          band.has_value(), 0);
      }
    }
  }

  auto replace = [&] {
    platform::Random& random = *engine().platform.random;
    for (int i = 0; i < count; ++i) CheckGenMonster(random.Range(2.0f, 5.0f));
  };

  if (isBonus) {
    bonusScore = engine::SaturatedInt(std::int64_t(bonusScore) + points);
    replace();
    return count;
  }

  Slot slots[3];
  int used = level ? UsedSlots(*level, slots) : 0;
  bool allMet = true;
  for (int s = 0; s < used; ++s) {
    const std::string& name = *slots[s].name;
    int add = 0;
    for (int k = 0; k < kinds; ++k)
      if (tally[k].first == name) add = tally[k].second;
    bool changed = false;
    if (band && name == "Combo" && add == 0) add = 1; // one per capture that has a band, however many it caught
    if (add > 0) {
      // A count is never credited past its target, which may sit at the int limit.
      caughtTarget[name] = int(std::min<std::int64_t>(std::int64_t(caughtTarget[name]) + add, slots[s].count));
      changed = true;
    }
    if (changed) {
      if (gameTopBar) gameTopBar->UpdateCaught(caughtTarget[name], slots[s].count, s);
    }
    if (caughtTarget[name] < slots[s].count) allMet = false;
  }

  // Met targets win, however few steps the line leaves: the level's grant comes first and the step check
  // follows at the start of the next level.
  if (allMet) {
    EndGame();
    return count;
  }
  std::int64_t left = std::int64_t(step) + myStep - burnedStep;
  if (left <= 3) {
    if (gotBonus) return count; // the step check after the line decides
    CreditStepsLeft(left);
    ShowScore();
    GameOver();
    return count;
  }
  replace();

  // The rescue: once per level, a bonus monster for a player who is half way but short of steps.
  if (IsWasBonus()) return count;
  const Achivement& a = level->achivement;
  std::int64_t total = std::int64_t(a.first_count) + a.second_count + a.third_count;
  std::int64_t done = 0;
  for (auto& [name, n] : caughtTarget) done += n;
  std::int64_t missing = total - done;
  if (total > 0 && missing * 4 > left && !bonusMonster && double(done) / double(total) >= 0.5)
    engine().StartSequence(*this, GenBonusMonster(0, engine::SaturatedInt(missing * 4 - left)));
  return count;
}

void GameManager::BreakThrough(Node* node) {
  if (!dotline) return;
  int cut = dotline->breakNode(node);
  // Once play has stopped the line is about to be dropped anyway; charging it again would end the
  // game a second time and credit the leftover twice.
  if (isEnd) return;
  if (cut > 0 && lineBroken) lineBroken();
  AddSteps(-std::int64_t(cut));
  if (myStep > 3) return;
  CreditStepsLeft(myStep);
  ShowScore();
  myStep = 0;
  ShowStep(0);
  GameOver();
}

bool GameManager::AllTargetsMet() const {
  if (!level) return false;
  Slot slots[3];
  int used = UsedSlots(*level, slots);
  for (int s = 0; s < used; ++s) {
    auto it = caughtTarget.find(*slots[s].name);
    if ((it == caughtTarget.end() ? 0 : it->second) < slots[s].count) return false;
  }
  return true;
}

void GameManager::validateEndGame() {
  if (AllTargetsMet()) EndGame();
}

} // namespace pondle
