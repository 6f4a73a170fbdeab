#pragma once
#include "platform/AppServices.h"
#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/GameServices.h"
#include "platform/Log.h"
#include "platform/Prefs.h"
#include "platform/Random.h"
#include "platform/RemoteConfig.h"
#include "platform/TextEntry.h"

namespace pondle::platform {

// Everything the game reaches of the device, handed down by the front-end as one bundle.
// The front-end owns the implementations; they outlive the engine.
struct Platform {
  Clock* clock = nullptr;
  Random* random = nullptr;
  Prefs* prefs = nullptr;
  Log* log = nullptr;
  Audio* audio = nullptr;
  RemoteConfig* remoteConfig = nullptr;
  GameServices* services = nullptr;
  AppServices* app = nullptr;
  TextEntry* textEntry = nullptr; // none: text fields show their text and take no typing
};

} // namespace pondle::platform
