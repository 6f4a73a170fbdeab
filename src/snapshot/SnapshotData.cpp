/*
 * Copies a few fields of the DataManager singleton into "data"; it needs no scene object, so the
 * key is written in every scene.
 */
#include "data/DataManager.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Put;

void WriteData(nlohmann::json& out, engine::Engine&) {
  const DataManager& data = DataManager::GetInstance();
  // Stays null while the manager holds no gameData.
  nlohmann::json gameData = nullptr;
  if (data.gameData) {
    gameData = nlohmann::json::object();
    Put(gameData, "lastReward", data.gameData->lastReward);
    Put(gameData, "gift", data.gameData->gift);
  }
  nlohmann::json view = nlohmann::json::object();
  Put(view, "extraStep", data.extraStep);
  Put(view, "speedFactor", data.speedFactor);
  Put(view, "gameData", std::move(gameData));
  Put(out, "data", std::move(view));
}

} // namespace pondle::snapshot
