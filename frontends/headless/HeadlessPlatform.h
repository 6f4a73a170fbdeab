#pragma once
#include "headless/CapturedLog.h"
#include "headless/MainThreadQueue.h"
#include "headless/ManualClock.h"
#include "headless/MemoryPrefs.h"
#include "headless/RecordingAppServices.h"
#include "headless/RecordingAudio.h"
#include "headless/SeededRandom.h"
#include "platform/Platform.h"
#include <memory>

namespace pondle::headless {

// The headless implementations bundled into one Platform. Remote configuration and game services
// are chosen by the caller (a directory or URL of documents; a local store or none).
struct HeadlessPlatform {
  ManualClock clock;
  SeededRandom random;
  std::unique_ptr<MemoryPrefs> prefs = std::make_unique<MemoryPrefs>();
  CapturedLog log;
  RecordingAudio audio;
  RecordingAppServices app;
  std::unique_ptr<platform::RemoteConfig> remoteConfig;
  std::unique_ptr<platform::GameServices> services;
  // Completions that must run on the main thread; pumped before every frame.
  MainThreadQueue mainThread;

  // The bundle the engine and the game see; valid while this object lives.
  platform::Platform Bundle() {
    return {&clock, &random, prefs.get(), &log, &audio, remoteConfig.get(), services.get(), &app};
  }
};

} // namespace pondle::headless
