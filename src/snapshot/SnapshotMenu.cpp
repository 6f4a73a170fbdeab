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
    return;
  }
}

} // namespace pondle::snapshot
