#pragma once
#include "engine/Engine.h"
#include "platform/Platform.h"
#include <string>

namespace pondle {

// The application: the engine with the three scenes registered. Every front-end drives it through
// one frame function.
class App {
public:
  // The portrait layout the user interface is designed for, in UI units.
  static constexpr float ReferenceWidth = 720;
  static constexpr float ReferenceHeight = 1280;

  explicit App(platform::Platform& platform);
  ~App();
  engine::Engine& GetEngine() { return engine_; }
  // Sets the game area in pixels; the UI scales to fit the reference width and height.
  void SetScreen(engine::Vec2 sizePixels);
  // Opens the first scene ("Splash" as a player starts, or another for tests and tools).
  void Start(const std::string& firstScene = "Splash");
  // The level a game opens at (a designer's option for play-testing; players always start at level 1).
  void SetStartLevel(int level) { startLevel_ = level; }
  // One frame of the whole game.
  void Frame(float deltaSeconds) { engine_.Frame(deltaSeconds); }

private:
  engine::Engine engine_;
  int startLevel_ = 1;
};

} // namespace pondle
