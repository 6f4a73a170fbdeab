#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Sequence.h"
#include <atomic>
#include <memory>
#include <string>

// The store id of the application, a setting of the build (-DPONDLE_STORE_ID="...").
#ifndef PONDLE_STORE_ID
#define PONDLE_STORE_ID "com.tervik.pondle"
#endif

namespace pondle {

// The start-up scene: brings up the sound object and the game-services wrapper, signs a returning
// player back in, loads the five configuration documents into the data manager, and opens the menu,
// unless the configuration announces a newer release, which holds the player on an update notice.
//
// The remote configuration may complete on a worker thread. Everything it completes (status test,
// fetch, activation, parsing and the five loads) touches only the data manager and the shared load
// state; the main thread sees the documents only through the completion flag, published with release
// and read with acquire, so whoever sees the flag sees every record loaded before it.
class SplashInit : public engine::Component {
public:
  // scene values
  engine::Template Message; // the message dialog (version notice, and the retry offer)
  engine::Template sound;   // the sound object, made when none exists yet

  // The store page of the update notice.
  static inline const std::string StoreId = PONDLE_STORE_ID;
  static inline const std::string StoreUrl = "market://details?id=" + StoreId;

  void Start() override;
  void Update() override;

  // The sign-in completion handed to CheckCredential.
  void OnLoadCompleted();
  // The update notice's button: sends the player to the store page; the notice stays.
  void OnUpdate();

  // Orders version texts part by part ("1.10" after "1.9"): the parts between dots compare digit runs
  // as numbers and everything else as case-insensitive text; a missing part counts as zero.
  // Negative, zero or positive as `a` is before, equal to or after `b`.
  static int CompareVersions(const std::string& a, const std::string& b);

  // for tests and the snapshot
  bool LoadCompleted() const;
  bool LoginCompleted() const { return isLoginCompleted; }
  bool LoadFailed() const;

private:
  // What one load shares with the thread the remote configuration completes on.
  struct Load;
  // Dependency check, fetch, activation, then the documents; a retry starts a fresh one.
  void StartLoad();
  engine::Sequence UpdateMessage();
  engine::Sequence RetryMessage();

  std::shared_ptr<Load> load_;
  bool isLoginCompleted = false; // main thread only
  bool retryOffered_ = false;    // the failure of the current load has been shown
};

} // namespace pondle
