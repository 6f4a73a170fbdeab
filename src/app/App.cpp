#include "app/App.h"
#include "app/scenes/Scenes.h"
#include "data/DataManager.h"
#include "game/GameManager.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include <algorithm>

namespace pondle {

platform::Platform App::WithRandom(platform::Platform platform, platform::Random* random) {
  platform.random = random;
  return platform;
}

App::App(platform::Platform& platform)
    : random_(platform.random), platform_(WithRandom(platform, &random_)), engine_(platform_) {
  engine_.RegisterScene("Splash", scenes::BuildSplash);
  engine_.RegisterScene("Menu", scenes::BuildMenu);
  engine_.RegisterScene("GamePlay", [this](engine::Engine& engine) {
    BeginGame();
    scenes::BuildGamePlay(engine, startLevel_);
    if (engine::GameObject* object = engine.FindObject("GameManager")) game_ = object->GetComponent<GameManager>();
  });
  engine_.onInputRead = [this](const engine::Input& input) { recorder_.OnInput(input); };
  engine_.onControlClicked = [this](const std::string& name) {
    if (replay::IsReplayControl(name)) recorder_.OnPress(name);
  };
  engine_.onSceneClosing = [this](const std::string& scene) {
    if (scene != "GamePlay" || !recorder_.Recording()) return;
    recorder_.End(game_.get());
    random_.EndGame();
    if (onGameRecorded) onGameRecorded(recorder_.Current());
  };
  SetScreen({ReferenceWidth, ReferenceHeight});
  PlayServiceController::GetInstance().Configure(platform_);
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

void App::BeginGame() {
  // Everything a game starts from, taken before the scene's objects wake and use it.
  std::uint32_t seed = nextSeed_ ? *nextSeed_ : random_.DrawSeed();
  nextSeed_.reset();
  random_.BeginGame(seed);
  const DataManager& data = DataManager::GetInstance();
  replay::Replay header;
  header.game = platform_.app ? platform_.app->Version() : std::string();
  header.documents = data.documentTexts;
  header.seed = seed;
  header.tickRate = TicksPerSecond;
  header.budget = data.config.initial_step + data.extraStep;
  header.startLevel = startLevel_;
  platform::Prefs* prefs = platform_.prefs;
  header.tips = !prefs || !prefs->HasKey("Tips") || prefs->GetInt("Tips") == 1;
  recorder_.Begin(std::move(header));
}

void App::Tick() {
  if (betweenTicks) betweenTicks();
  recorder_.BeginTick();
  engine_.Frame(TickSeconds);
  recorder_.EndTick(game_.get(), random_);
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
