#pragma once
#include "engine/SeededRandom.h"
#include "platform/Platform.h"
#include "platform/memory/CapturedLog.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/ManualClock.h"
#include "platform/memory/MemoryPrefs.h"
#include "platform/memory/MemoryTextEntry.h"
#include "platform/memory/RecordingAppServices.h"
#include "platform/memory/RecordingAudio.h"
#include <memory>

namespace pondle {

// The in-memory implementations bundled into one Platform: the app runs on it in tests, the simulator and
// the replay player. Remote configuration and game services are chosen by the caller (a directory or URL of
// documents; a local store or none).
struct MemoryPlatform {
  // Completions that must run on the main thread; pumped before every frame. Declared first so that it is
  // destroyed last: the services and the remote configuration stop their worker threads when they go, and a
  // request still under way then posts its completion here.
  platform::MainThreadQueue mainThread;
  platform::ManualClock clock;
  engine::SeededRandom random;
  std::unique_ptr<platform::MemoryPrefs> prefs = std::make_unique<platform::MemoryPrefs>();
  platform::CapturedLog log;
  platform::RecordingAudio audio;
  platform::RecordingAppServices app;
  platform::MemoryTextEntry textEntry;
  std::unique_ptr<platform::RemoteConfig> remoteConfig;
  std::unique_ptr<platform::GameServices> services;

  // The bundle the engine and the game see; valid while this object lives.
  platform::Platform Bundle() {
    return {&clock, &random, prefs.get(), &log, &audio, remoteConfig.get(), services.get(), &app, &textEntry};
  }
};

} // namespace pondle
