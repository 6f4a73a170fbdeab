#pragma once
#include "app/Announcer.h"
#include "app/App.h"
#include "app/FrameGuard.h"
#include "app/MemoryPlatform.h"
#include "headless/HttplibTransport.h"
#include "headless/SimOptions.h"
#include "headless/WorkerRemoteConfig.h"
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pondle::headless {

// The real game on the headless platform, driven by the JSON commands of the pondle-sim protocol.
// Usable in-process by tests and tools as well as through pondle-sim's standard input.
class Simulator {
public:
  explicit Simulator(SimOptions options);
  ~Simulator();

  // Handles one command line and gives its one-line JSON reply.
  std::string HandleLine(const std::string& line);
  nlohmann::json Handle(const nlohmann::json& command);
  bool QuitRequested() const { return quit_; }
  // With --data DIR, the game still running is kept as DIR/<OpenGameFile>.
  static constexpr const char* OpenGameFile = "replay.open.json";
  static constexpr std::int64_t KeepOpenTicks = 600;

  // direct access for in-process callers
  // Runs `frames` frames of 1/fps s each; every frame runs the 1/60 s ticks due in it. A tick that throws is
  // logged and the game goes on, as in the page; one that throws at every tick stops the game (Stopped()).
  void Step(int frames);
  // Why the game stopped, or empty while it runs.
  const std::string& Stopped() const { return guard_.StopMessage(); }
  nlohmann::json State();
  App& GetApp() { return *app_; }
  MemoryPlatform& GetPlatform() { return platform_; }
  const SimOptions& Options() const { return options_; }
  // The remote configuration in use, for changing its injected faults while running.
  WorkerRemoteConfig& RemoteConfig() { return *remoteConfig_; }

private:
  nlohmann::json Pointer(const nlohmann::json& command);
  nlohmann::json Type(const nlohmann::json& command);
  void PrepareWithoutStartUp();
  void BetweenTicks();
  void WriteRecord(const replay::Replay& replay, const std::string& path);
  // With --data, the game running is kept in the data directory (every KeepOpenTicks ticks and when the
  // simulator ends) and offered back at the next launch.
  std::string OpenGamePath() const;
  void OfferOpenGame();
  void KeepOpenGame();
  void DropOpenGame();
  SimOptions options_;
  MemoryPlatform platform_;
  WorkerRemoteConfig* remoteConfig_ = nullptr; // owned by platform_
  HttplibTransport* transport_ = nullptr;      // the server's, when there is one; owned by platform_
  platform::Platform bundle_;
  std::unique_ptr<App> app_;
  FrameGuard guard_{platform_.log};
  bool pointerDown_ = false;
  std::int64_t frames_ = 0; // frames stepped so far
  bool quit_ = false;
  Announcer announcer_;
  std::vector<std::string> announced_; // since the last snapshot
};

} // namespace pondle::headless
