#pragma once
#include "app/Announcer.h"
#include "app/App.h"
#include "app/FrameGuard.h"
#include "engine/SeededRandom.h"
#include "online/DeviceGameServices.h"
#include "online/ServerGameServices.h"
#include "platform/memory/MainThreadQueue.h"
#include "platform/memory/MemoryPrefs.h"
#include "replay/Playback.h"
#include "replay/Replay.h"
#include "web/CanvasRenderer.h"
#include "web/ConsoleLog.h"
#include "web/FetchRemoteConfig.h"
#include "web/FetchTransport.h"
#include "web/LocalStoragePrefs.h"
#include "web/ReplayShelf.h"
#include "web/StorageKeyValueStore.h"
#include "web/WebAppServices.h"
#include "web/WebAudio.h"
#include "web/WebClock.h"
#include "web/WebTextEntry.h"
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pondle::web {

// The game in the page: the web platform, the app, the canvas renderer and the frame loop.
class WebGame {
public:
  WebGame();
  // One animation frame at `nowMs` (the page's clock): runs the game ticks due, then draws.
  void Frame(double nowMs);
  // raw pointer events in CSS pixels of the page: 0 down, 1 move, 2 up
  void Pointer(int kind, float x, float y);
  // A hidden page neither plays nor sounds; coming back does not replay the time away.
  void SetHidden(bool hidden);
  // The page is going away (closed, reloaded, left): the game in progress is kept as it stands, for the next
  // launch to continue or send as far as it went.
  void KeepGame();
  // A control pressed from the page's own element for it (a keyboard, a screen reader): as a tap on it would.
  void Press(const std::string& name);
  // Escape: closes the dialog or panel on top, or asks to leave the game.
  void Escape();
  bool Quit() const { return app_.QuitRequested(); }
  // Nothing that throws leaves the page's calls into the game: each frame, event and completion runs here.
  FrameGuard& Guard() { return guard_; }
  // What the page shows when the game has stopped for good, in the player's language.
  std::string StopMessage() const;

  // the snapshot of the headless driver, with positions in CSS pixels of the page
  std::string State();
  // per-frame times in ms since the last call: the frame function, drawing, and the time between frames
  std::string Timings();

  // replays as JSON text, or "null": 0 the last finished game, 1 the game running as far as it went,
  // 2 the running game kept when the page was last hidden, 3 the game being watched (or the last game)
  std::string Replay(int which);
  // A tester's option: the page plays the replay on screen instead of the game, `speed` ticks to a tick of
  // real time (1 to 15). Empty when it started, else why the replay was refused.
  std::string Watch(const std::string& replayText, int speed);
  // Plays a replay with this build's code, as pondle-replay does natively; the outcome as JSON.
  std::string Verify(const std::string& replayText);

  FetchRemoteConfig& RemoteConfig() { return remoteConfig_; }
  // The catalogue of language `tag` the page fetched (texts/TAG.json), or null when it did not come.
  void CatalogueArrived(const std::string& tag, const char* text);
  // The requests to the game's server; null when the page has none.
  FetchTransport* ServerTransport() { return transport_; }

private:
  void FitScreen();
  // Tells the page the controls a press reaches, when they changed.
  void PublishControls();
  void ShowPageTexts();
  // The player's language is read in English until its catalogue comes: this asks the page for it.
  void FetchMissingTexts();
  bool TakeCatalogue(const std::string& tag, const std::string& json);
  // Makes the game's server the game services when the page found one.
  void UseServer();

  platform::MainThreadQueue mainThread_;
  WebClock clock_;
  engine::SeededRandom random_;
  LocalStoragePrefs prefs_;
  ConsoleLog log_;
  FrameGuard guard_{log_};
  WebAudio audio_{clock_};
  FetchRemoteConfig remoteConfig_{mainThread_};
  online::DeviceGameServices services_{std::make_unique<StorageKeyValueStore>("pondle."), mainThread_, clock_, log_};
  // The game's server, when the page is served with one; then it is the game services, not services_.
  std::unique_ptr<online::ServerGameServices> server_;
  FetchTransport* transport_ = nullptr; // owned by server_
  WebAppServices app_;
  WebTextEntry textEntry_;
  platform::Platform bundle_;
  std::unique_ptr<App> game_;
  std::set<std::string> cataloguesAsked_; // the languages whose catalogue the page is fetching
  bool appStarted_ = false;               // past App::Start: a change of language is the player's, in the settings
  bool languageChosenHere_ = false;       // the player chose a language in the settings since the page loaded
  CanvasRenderer renderer_;
  ReplayShelf shelf_;
  static constexpr std::int64_t KeepOpenTicks = 10 * App::TicksPerSecond; // the running game is kept this often
  std::int64_t keptAt_ = 0;                                               // the tick of the last frame
  // a replay being watched
  std::unique_ptr<replay::Replay> watched_;
  std::unique_ptr<replay::Playback> playback_;
  std::unique_ptr<platform::MemoryPrefs> watchPrefs_;
  platform::Platform watchBundle_;
  int watchSpeed_ = 1;
  std::int64_t watchTick_ = 0;

  engine::Rect area_{0, 0, 0, 0};
  float pixelRatio_ = 1;
  double lastMs_ = -1;
  bool hidden_ = false;
  bool turned_ = false; // the screen is too low for the layout: the page asks for the phone to be turned
  bool menuShown_ = false;
  int menuFrames_ = 0;   // frames drawn since the first menu frame, counted up to 2
  double startMs_ = -1;  // the first frame's time
  bool started_ = false; // the page's start-up screen is gone
  Announcer announcer_;
  bool motionStilled_ = false; // what the page was last told of less motion
  std::string controlsSent_;   // the controls last told to the page
  std::vector<float> frameMs_, drawMs_, intervalMs_;
};

} // namespace pondle::web
