/*
 * Writes the menu's state, taken from the first MenuController among the engine's objects; without
 * one there is no "menu" key. The reward fields come first, then the daily game's entry as a
 * nested object.
 */
#include "app/MenuController.h"
#include "engine/GameObject.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Put;

void WriteMenu(nlohmann::json& out, engine::Engine& engine) {
  for (auto* object : engine.Objects()) {
    auto* menu = object->GetComponent<MenuController>();
    if (!menu) continue;
    nlohmann::json view = nlohmann::json::object();
    Put(view, "isData", menu->HasData());
    Put(view, "Redeemable", menu->CanRedeem());
    Put(view, "totalSecond", menu->ElapsedSeconds());
    Put(view, "startingGame", menu->StartingGame());
    // Null when the menu has no rewardTime element, which differs from an element with empty text.
    Put(view, "label", menu->rewardTime ? nlohmann::json(menu->rewardTime->text) : nlohmann::json(nullptr));
    // The daily game's entry as the menu last saw it.
    const auto& daily = menu->DailyShown();
    using State = platform::GameServices::DailyEntry::State;
    // A state other than the three tested here is reported as "none".
    const char* state = daily.state == State::Fetching   ? "fetching"
                        : daily.state == State::Ranked   ? "ranked"
                        : daily.state == State::Practice ? "practice"
                                                         : "none";
    nlohmann::json entry = nlohmann::json::object();
    Put(entry, "state", state);
    Put(entry, "day", daily.day.empty() ? nlohmann::json(nullptr) : nlohmann::json(daily.day));
    // Ranks count from 1: a rank of 3 is written as 3, while 0 or less becomes null. An empty day
    // is null as well.
    Put(entry, "rank", daily.rank > 0 ? nlohmann::json(daily.rank) : nlohmann::json(nullptr));
    Put(entry, "waitingToSend", daily.waitingToSend);
    Put(view, "daily", std::move(entry));
    Put(out, "menu", std::move(view));
    return;
  }
}

} // namespace pondle::snapshot
