#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"
#include "headless/LocalGameServices.h"
#include <cstdint>
#include <string>
#include <vector>

namespace pondle::headless {

// The local services' own leaderboard screen: a panel over the scene with each board's best scores,
// highest first, with their dates. It takes every touch until its "Leaderboard.close" control closes it.
class LeaderboardPanel : public engine::Component {
public:
  // Builds the panel on top of the current scene.
  static LeaderboardPanel& Show(engine::Engine& engine, const std::vector<LocalGameServices::Board>& boards);
  void Close();

  // "2024-01-01 09:30" from local ticks.
  static std::string DateText(std::int64_t ticks);
};

} // namespace pondle::headless
