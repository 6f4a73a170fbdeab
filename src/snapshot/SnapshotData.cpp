#include "data/DataManager.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

void WriteData(nlohmann::json& out, engine::Engine&) {
  const DataManager& data = DataManager::GetInstance();
  nlohmann::json gameData = nullptr;
  if (data.gameData) gameData = {{"lastReward", data.gameData->lastReward}, {"gift", data.gameData->gift}};
  out["data"] = {{"extraStep", data.extraStep}, {"speedFactor", data.speedFactor}, {"gameData", gameData}};
}

} // namespace pondle::snapshot
