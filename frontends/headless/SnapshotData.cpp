/*
 * Copies a few DataManager values into the snapshot's "data" member.
 */
#include "data/DataManager.h"
#include "headless/Snapshot.h"

namespace pondle::headless {

void WriteData(nlohmann::json& out, engine::Engine&) {
  const DataManager& data = DataManager::GetInstance();
  nlohmann::json gameData = nullptr;
  // Without game data the member stays null rather than missing.
  if (data.gameData) gameData = {{"lastReward", data.gameData->lastReward}};
  out["data"] = {{"extraStep", data.extraStep}, {"speedFactor", data.speedFactor}, {"gameData", gameData}};
}

} // namespace pondle::headless
