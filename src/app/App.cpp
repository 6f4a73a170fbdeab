#include "app/App.h"
#include "app/scenes/Scenes.h"
#include "services/PlayServiceController.h"
#include <algorithm>

namespace pondle {

App::App(platform::Platform& platform) : engine_(platform) {
  engine_.RegisterScene("Splash", scenes::BuildSplash);
  engine_.RegisterScene("Menu", scenes::BuildMenu);
  engine_.RegisterScene("GamePlay", [this](engine::Engine& engine) { scenes::BuildGamePlay(engine, startLevel_); });
  SetScreen({ReferenceWidth, ReferenceHeight});
  PlayServiceController::GetInstance().Configure(platform);
}

App::~App() { PlayServiceController::GetInstance().Release(engine_.platform); }

float App::UiScaleFor(engine::Vec2 sizePixels) {
  return std::min(sizePixels.x / ReferenceWidth, sizePixels.y / ReferenceHeight);
}

void App::SetScreen(engine::Vec2 sizePixels) { engine_.SetScreen(sizePixels, UiScaleFor(sizePixels)); }

void App::Start(const std::string& firstScene) {
  engine_.OpenScene(firstScene);
  // The scene is built at the end of a frame; run one with no time so it exists at once.
  engine_.Frame(0);
}

void App::Tick() {
  if (betweenTicks) betweenTicks();
  engine_.Frame(TickSeconds);
}

int App::Advance(double realSeconds) {
  if (realSeconds > 0) pending_ += realSeconds;
  // A hair under a whole tick counts as one: frame times measured in milliseconds do not add up exactly.
  int due = int(pending_ * TicksPerSecond + 1e-6);
  if (due > MaxTicksPerAdvance) {
    due = MaxTicksPerAdvance;
    pending_ = 0;
  } else {
    pending_ = std::max(0.0, pending_ - double(due) / TicksPerSecond);
  }
  for (int i = 0; i < due; ++i) Tick();
  return due;
}

} // namespace pondle
