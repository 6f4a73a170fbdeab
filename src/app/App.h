#pragma once
#include "engine/Engine.h"
#include "engine/Ref.h"
#include "game/GameManager.h"
#include "platform/Platform.h"
#include "replay/GameRandom.h"
#include "replay/Recorder.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pondle {

// The application: the engine with the three scenes registered. Every front-end drives it through
// one tick function. Every game played is recorded as a replay.
class App {
public:
  // The portrait layout the user interface is designed for, in UI units.
  static constexpr float ReferenceWidth = 720;
  static constexpr float ReferenceHeight = 1280;
  // The shapes (width / height) the layout adapts to, from tall phones to tablets: the HUD keeps to the
  // top and the board takes the height between. A front-end gives the largest area of a shape in this
  // range that fits its screen.
  static constexpr float NarrowestAspect = 9.0f / 21;
  static constexpr float WidestAspect = 3.0f / 4;
  // No text of the layout is smaller than this many UI units, so a UI scale of SmallestTextPixels /
  // SmallestFontUnits or more keeps every text at least SmallestTextPixels high.
  static constexpr float SmallestFontUnits = 24;
  static constexpr float SmallestTextPixels = 12;
  // Pixels per UI unit on a game area of this size: the reference layout fits it both ways.
  static float UiScaleFor(engine::Vec2 sizePixels);

  explicit App(platform::Platform& platform);
  ~App();
  engine::Engine& GetEngine() { return engine_; }
  // Sets the game area in pixels; the UI scales to fit the reference width and height.
  void SetScreen(engine::Vec2 sizePixels);
  // Opens the first scene ("Splash" as a player starts, or another for tests and tools).
  void Start(const std::string& firstScene = "Splash");

  // The player's language: the one chosen in the settings (its number kept on the device under LanguageKey),
  // else the built-in language that best serves the device's preferred languages (given before Start).
  // It only changes what the player reads: a recorded game replays the same whatever the language.
  static constexpr const char* LanguageKey = "Language";
  void SetDeviceLanguages(std::vector<std::string> preferred) { deviceLanguages_ = std::move(preferred); }
  // Less motion: the player's choice in the settings (kept on the device under SettingController's
  // ReduceMotionKey), else the device's own accessibility setting (given before Start). Only what is drawn
  // changes: a recorded game replays the same either way.
  void SetDeviceReducedMotion(bool on) { deviceReducedMotion_ = on; }
  const text::Catalogue& Language() const { return engine_.Texts(); }
  bool LanguageChosen() const; // whether the language is the player's choice rather than the device's
  // Keeps `language` as the player's choice and opens the menu again in it, with its settings panel open.
  void ChooseLanguage(const text::Catalogue& language);
  std::function<void()> onLanguageChanged; // told at Start and at each change of language
  // The level a game opens at (a designer's option for play-testing; players always start at level 1).
  void SetStartLevel(int level) { startLevel_ = level; }

  // Game logic advances in ticks of exactly this length on every front-end.
  static constexpr int TicksPerSecond = 60;
  static constexpr float TickSeconds = 1.0f / TicksPerSecond;
  // The most ticks one Advance runs: after a long pause the rest of the time is dropped rather than
  // played in a burst. 15 ticks keep game time with real time down to 4 frames per second.
  static constexpr int MaxTicksPerAdvance = 15;

  // One tick of the whole game, 1/60 s of game time.
  void Tick();
  // Adds real time and runs the whole ticks now due (at most MaxTicksPerAdvance); gives how many ran.
  // What is left over waits for the next call.
  int Advance(double realSeconds);
  // Runs before every tick: a front-end hands completions of other threads to the game here, so that
  // none lands in the middle of a tick.
  std::function<void()> betweenTicks;

  // replays
  // The game being recorded (Recording()) or the last one recorded; Current() is as far as it went.
  const replay::Recorder& Recorder() const { return recorder_; }
  // Told each game's replay when the game ends (its scene closes).
  std::function<void(const replay::Replay&)> onGameRecorded;
  // Told when a game reaches a board that ends it (game over, or the final board after the last level), with
  // its replay as it stands there and whether it may still go on (its revive is left). Its run has gone to
  // the services by then, so closing the app at that board loses nothing.
  std::function<void(const replay::Replay&, bool mayGoOn)> onGameOver;
  // A game is being recorded that a later launch could continue: false once it has ended for good (its
  // final board, or game over with the revive used), though its scene may still be open.
  bool GameInProgress() const { return recorder_.Recording() && !endedForGood_; }
  // The end a board of the running game shows: "gameover" (the game-over board), "cleared" (the final
  // board), else "open". A replay taken at that board ends so.
  std::string EndShown() const;
  // Keeps the game in progress with the services as it stands now, as every KeepUnfinishedTicks ticks: a
  // front-end calls it where the app may end without another word (the page hidden or unloaded, the
  // program ending).
  void KeepGameInProgress() { KeepUnfinished(); }
  // The next game's seed, instead of one drawn from the device (a replay plays its recorded seed).
  void SetNextGameSeed(std::uint32_t seed) { nextSeed_ = seed; }
  // The next game is one the server issued: its seed, and its ticket in the replay (a game continued keeps
  // the ticket it began with).
  void SetNextGameTicket(std::string ticket, std::uint32_t seed) {
    nextTicket_ = std::move(ticket);
    nextSeed_ = seed;
  }
  // The next game is the day's daily game: its ranked try, or practice (the game says so while it runs).
  void SetNextGameDaily(bool ranked) {
    nextDaily_ = true;
    nextDailyAttempt_ = ranked ? GameManager::DailyAttempt::Ranked : GameManager::DailyAttempt::Practice;
  }
  // The page was hidden or shown; a game being recorded notes it, and keeps itself as it stands when
  // hidden (a hidden page may be closed without another word).
  void SetPageHidden(bool hidden);
  // While a game is recorded, it is kept as it stands every this many ticks, so a game cut short by a
  // closed app is not lost.
  static constexpr std::int64_t KeepUnfinishedTicks = 10 * TicksPerSecond;

  // a game cut short
  // A game cut short (its replay as far as it went, kept by the front-end) is offered back on the play
  // button's way into the next game; continuing it replays its input to the tick where it stopped, and
  // the game goes on recording as one game. Only a game still open is taken.
  void OfferSavedGame(replay::Replay replay);
  bool HasSavedGame() const { return saved_.has_value(); }
  // The level the game on offer stood at, when it can be restored exactly (the documents now loaded and
  // this version are the ones it was played with); else 0.
  int SavedGameLevel() const;
  // The player's answer: continue it as the next game, or decline it. A game on offer that cannot be
  // restored, or one still on offer when another game begins, counts as declined.
  void AnswerSavedGame(bool continueIt);
  // Told a game on offer that will not be continued, as far as it went (the front-end drops what it kept).
  std::function<void(const replay::Replay&)> onSavedGameDeclined;
  // Told when a continued game has been played back to where it stopped.
  std::function<void()> onSavedGameRestored;

private:
  const text::Catalogue& ChosenOrDeviceLanguage() const;
  std::vector<std::string> deviceLanguages_;
  bool deviceReducedMotion_ = false;
  bool reopenSettings_ = false; // the menu opens with its settings panel (after a change of language)
  static platform::Platform WithRandom(platform::Platform platform, platform::Random* random);
  void BeginGame(int startLevel);
  // The menu's Play readies the next game: see MenuController::prepareNewGame.
  void PrepareNewGame(std::function<void()> ready);
  bool SavedGameStartAllowed() const; // the game on offer starts as a game here can
  int PrepareContinue();              // sets up the next game as the one continued; gives its start level
  void CatchUp();                     // plays the continued game's recorded ticks
  // The leaderboard screen was opened from the game and not closed by the end of `game`.
  static bool LeaderboardOpenAtEnd(const replay::Replay& game);
  void RunTick();
  void KeepUnfinished();
  // After each tick: a game that has just reached its game-over or final board goes to the services as it
  // stands there; a revive that takes the board away lets it play on (and go again, longer, at its end).
  void CheckGameOver();

  replay::GameRandom random_;   // what the game draws from; before platform_
  platform::Platform platform_; // the front-end's bundle with random_ in place of its random source
  engine::Engine engine_;
  int startLevel_ = 1;
  double pending_ = 0; // real time not yet played, seconds
  replay::Recorder recorder_;
  engine::Ref<GameManager> game_;
  std::optional<std::uint32_t> nextSeed_;
  std::string nextTicket_;
  bool nextDaily_ = false; // the next game is the day's daily game
  GameManager::DailyAttempt nextDailyAttempt_ = GameManager::DailyAttempt::None; // which daily game it is
  std::optional<replay::Replay> saved_;                                          // a game cut short, on offer
  bool continueSaved_ = false;                                                   // the next game continues it
  std::optional<replay::Replay> continuing_; // the game being played back to where it stopped
  bool overSent_ = false;                    // the game stands at the end board its run was sent from
  bool endedForGood_ = false;                // ... and cannot go on from there
};

} // namespace pondle
