/*
 * Writes the state of the first MenuController found under "menu", with the daily game's entry
 * nested in it as "daily". Without a menu the key is not written.
 */
#include "app/MenuController.h"
#include "engine/GameObject.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

void WriteMenu(nlohmann::json& out, engine::Engine& engine) {
  for (auto* object : engine.Objects()) {
    auto* menu = object->GetComponent<MenuController>();
    if (!menu) continue;
    out["menu"] = {{"isData", menu->HasData()},
                   {"Redeemable", menu->CanRedeem()},
                   {"totalSecond", menu->ElapsedSeconds()},
                   {"label", menu->rewardTime ? nlohmann::json(menu->rewardTime->text) : nlohmann::json(nullptr)}};
    // The daily game's entry as the menu last saw it.
    const auto& daily = menu->DailyShown();
    using State = platform::GameServices::DailyEntry::State;
    // A state other than these three reads "none".
    const char* state = daily.state == State::Fetching   ? "fetching"
                        : daily.state == State::Ranked   ? "ranked"
                        : daily.state == State::Practice ? "practice"
                                                         : "none";
    // Must follow the assignment to out["menu"] above, which replaces the whole object and would
    // drop "daily". An empty day and a rank of 0 or less are written as null.
    out["menu"]["daily"] = {{"state", state},
                            {"day", daily.day.empty() ? nlohmann::json(nullptr) : nlohmann::json(daily.day)},
                            {"rank", daily.rank > 0 ? nlohmann::json(daily.rank) : nlohmann::json(nullptr)},
                            {"waitingToSend", daily.waitingToSend}};
    // Stops at the first menu, so a later one can't overwrite it.
    return;
  }
}

} // namespace pondle::snapshot
