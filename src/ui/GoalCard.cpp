#include "ui/GoalCard.h"
#include "data/LevelModel.h"
#include "data/Util.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"

namespace pondle {

void GoalCard::Show(const LevelModel& level, const std::vector<std::string>& monsterSprites, const std::string& combo) {
  const text::Catalogue& texts = engine().Texts();
  if (title) title->text = texts.Get("goal.level", {{"level", level.level}});
  const Achivement& a = level.achivement;
  const std::pair<const std::string*, int> slots[] = {
      {&a.first, a.first_count}, {&a.second, a.second_count}, {&a.third, a.third_count}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Row& row = rows[i];
    // The first slot is always a target; the later ones only when named.
    bool used = i < 3 && (i == 0 || !slots[i].first->empty());
    if (row.row) row.row->SetActive(used);
    if (!used) continue;
    const std::string& name = *slots[i].first;
    if (row.icon) {
      int id = Util::GetMonsterId(name);
      bool known = id >= 0 && std::size_t(id) < monsterSprites.size();
      row.icon->sprite = name == "Combo" ? combo : known ? monsterSprites[std::size_t(id)] : "";
    }
    if (row.count) row.count->text = texts.Get("goal.count", {{"count", slots[i].second}});
  }
  SetNote("");
  secondsLeft_ = showFor;
  gameObject().SetActive(true);
}

void GoalCard::SetNote(const std::string& text) {
  if (!note) return;
  note->text = text;
  note->gameObject().SetActive(!text.empty());
  if (!panel) return;
  if (!placed_) {
    placed_ = true;
    baseHeight_ = panel->sizeDelta.y;
    baseY_ = panel->anchoredPosition.y;
  }
  // The panel grows downward only: the title and the targets stay where they are.
  float grow = text.empty() ? 0 : noteHeight;
  panel->sizeDelta.y = baseHeight_ + grow;
  panel->anchoredPosition.y = baseY_ - grow / 2;
}

void GoalCard::SetCovered(bool covered) {
  if (face) face->SetActive(!covered);
  if (shade) shade->enabled = !covered;
}

void GoalCard::Advance(float seconds) {
  // Time passed in while the card is closed is ignored.
  if (!IsShowing()) return;
  secondsLeft_ -= seconds;
  // The same tolerance as a timed wait, so that 90 frames of 1/60 s make 1.5 s.
  if (secondsLeft_ <= 1e-6f) Dismiss();
}

void GoalCard::Dismiss() {
  secondsLeft_ = 0;
  gameObject().SetActive(false);
}

bool GoalCard::IsShowing() const { return gameObject().ActiveSelf(); }

} // namespace pondle
