#include "app/App.h"
#include "app/MenuController.h"
#include "app/scenes/Panels.h"
#include "app/scenes/Scenes.h"
#include "data/DataManager.h"
#include "game/GameManager.h"
#include "replay/Playback.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "text/Languages.h"
#include "ui/SettingController.h"
#include <algorithm>
#include <utility>

namespace pondle {

platform::Platform App::WithRandom(platform::Platform platform, platform::Random* random) {
  platform.random = random;
  return platform;
}

App::App(platform::Platform& platform)
    : random_(platform.random), platform_(WithRandom(platform, &random_)), engine_(platform_) {
  engine_.RegisterScene("Splash", scenes::BuildSplash);
  engine_.RegisterScene("Menu", [this](engine::Engine& engine) {
    scenes::BuildMenu(engine);
    engine::GameObject* object = engine.FindObject("MenuController");
    if (MenuController* menu = object ? object->GetComponent<MenuController>() : nullptr) {
      menu->savedGameLevel = [this] { return saved_ ? std::max(SavedGameLevel(), 0) : -1; };
      menu->answerSavedGame = [this](bool continueIt) { AnswerSavedGame(continueIt); };
      menu->startDailyGame = [this](const std::string& ticket, std::uint32_t seed, bool ranked) {
        SetNextGameTicket(ticket, seed);
        SetNextGameDaily(ranked);
      };
      menu->prepareNewGame = [this](std::function<void()> ready) { PrepareNewGame(std::move(ready)); };
      menu->chooseLanguage = [this](const text::Catalogue& language) { ChooseLanguage(language); };
      menu->openSettingsAtStart = std::exchange(reopenSettings_, false);
    }
  });
  engine_.RegisterScene("GamePlay", [this](engine::Engine& engine) {
    int level = continueSaved_ ? PrepareContinue() : startLevel_;
    if (saved_) AnswerSavedGame(false); // a new game supersedes the one on offer
    BeginGame(level);
    // A game continued after a relaunch does not know whether it was the ranked try or practice: no mark.
    GameManager::DailyAttempt daily = continuing_ ? GameManager::DailyAttempt::None : nextDailyAttempt_;
    nextDailyAttempt_ = GameManager::DailyAttempt::None;
    scenes::BuildGamePlay(engine, level, daily);
    if (engine::GameObject* object = engine.FindObject("GameManager")) game_ = object->GetComponent<GameManager>();
    // The scene wakes after this: a continued game takes its own budget and tips setting.
    if (daily != GameManager::DailyAttempt::None && game_)
      game_->startBudget = DataManager::GetInstance().StartStepWith(0);
    if (continuing_ && game_) {
      game_->startBudget = continuing_->budget;
      game_->startTips = continuing_->tips;
    }
  });
  engine_.onInputRead = [this](const engine::Input& input) { recorder_.OnInput(input); };
  engine_.onControlClicked = [this](const std::string& name) {
    if (replay::IsReplayControl(name)) recorder_.OnPress(name);
  };
  engine_.onSceneClosing = [this](const std::string& scene) {
    if (scene != "GamePlay" || !recorder_.Recording()) return;
    recorder_.End(game_.get());
    random_.EndGame();
    PlayServiceController::GetInstance().ReportGame();
    // The services rank what they compute from the replay; the score reports stay on the device. A game
    // left from the end board it was sent from has nothing more to send.
    if (!overSent_) PlayServiceController::GetInstance().SubmitRun(replay::WriteReplay(recorder_.Current()));
    overSent_ = endedForGood_ = false;
    if (onGameRecorded) onGameRecorded(recorder_.Current());
  };
  SetScreen({ReferenceWidth, ReferenceHeight});
  PlayServiceController::GetInstance().Configure(platform_);
  // A sign-in the game starts asks the player first, in whatever scene is open: the menu's own question
  // (which may offer "I have a code"), else the services' question over the game.
  PlayServiceController::GetInstance().SetSignInQuestion(
      [this](const std::string& why, std::function<void(bool agreed)> answer) {
        engine::GameObject* object = engine_.FindObject("MenuController");
        if (MenuController* menu = object ? object->GetComponent<MenuController>() : nullptr)
          menu->AskSignIn(why, std::move(answer));
        else
          scenes::OpenSignIn(engine_, why, std::move(answer));
      });
}

App::~App() { PlayServiceController::GetInstance().Release(engine_.platform); }

float App::UiScaleFor(engine::Vec2 sizePixels) {
  return std::min(sizePixels.x / ReferenceWidth, sizePixels.y / ReferenceHeight);
}

void App::SetScreen(engine::Vec2 sizePixels) { engine_.SetScreen(sizePixels, UiScaleFor(sizePixels)); }

const text::Catalogue& App::ChosenOrDeviceLanguage() const {
  platform::Prefs* prefs = platform_.prefs;
  if (prefs && prefs->HasKey(LanguageKey))
    if (const text::Catalogue* chosen = text::FindLanguageBySetting(prefs->GetInt(LanguageKey))) return *chosen;
  return text::PickLanguage(deviceLanguages_);
}

bool App::LanguageChosen() const {
  platform::Prefs* prefs = platform_.prefs;
  return prefs && prefs->HasKey(LanguageKey) && text::FindLanguageBySetting(prefs->GetInt(LanguageKey));
}

void App::ChooseLanguage(const text::Catalogue& language) {
  if (platform_.prefs) platform_.prefs->SetInt(LanguageKey, language.Setting());
  engine_.SetTexts(language);
  if (onLanguageChanged) onLanguageChanged();
  if (platform_.log) platform_.log->Info("Language: " + language.Tag() + ", chosen in the settings");
  reopenSettings_ = true;
  engine_.OpenScene("Menu");
}

void App::Start(const std::string& firstScene) {
  for (const std::string& problem : text::BuiltinLanguageProblems())
    if (platform_.log) platform_.log->Error("texts: " + problem);
  engine_.SetTexts(ChosenOrDeviceLanguage());
  if (onLanguageChanged) onLanguageChanged();
  engine_.SetReduceMotion(platform_.prefs && platform_.prefs->HasKey(SettingController::ReduceMotionKey)
                              ? platform_.prefs->GetInt(SettingController::ReduceMotionKey) != 0
                              : deviceReducedMotion_);
  // A game an earlier launch cut short goes out as far as it went, unless it is on offer to be continued:
  // then it goes out when the player declines it, or whole when its continued game ends.
  if (!saved_) PlayServiceController::GetInstance().SendCutShortGame();
  engine_.OpenScene(firstScene);
  // The scene is built at the end of a frame; run one with no time so it exists at once.
  engine_.Frame(0);
}

void App::OfferSavedGame(replay::Replay replay) {
  if (replay.result.end != "open" || replay.result.ticks <= 0) return;
  saved_ = std::move(replay);
  continueSaved_ = false;
}

bool App::SavedGameStartAllowed() const {
  // What a game on this device starts from: the start level, and the first budget with no gift or with
  // one gift of the configuration. Anything else was not played here as it says.
  const DataManager& data = DataManager::GetInstance();
  if (saved_->startLevel != startLevel_) return false;
  if (saved_->budget == data.StartStepWith(0)) return true;
  for (int gift : data.config.gift)
    if (saved_->budget == data.StartStepWith(gift)) return true;
  return false;
}

int App::SavedGameLevel() const {
  if (!saved_) return 0;
  std::string version = platform_.app ? platform_.app->Version() : std::string();
  if (saved_->game != version || saved_->documents != DataManager::GetInstance().documentTexts) return 0;
  if (!SavedGameStartAllowed()) return 0;
  return std::max(saved_->result.level, 1);
}

void App::AnswerSavedGame(bool continueIt) {
  if (!saved_) return;
  if (continueIt && SavedGameLevel() > 0) {
    continueSaved_ = true;
    return;
  }
  std::string version = platform_.app ? platform_.app->Version() : std::string();
  bool sameGame = saved_->game == version && saved_->documents == DataManager::GetInstance().documentTexts;
  if (sameGame && !SavedGameStartAllowed())
    platform_.log->Error("Continue: the game cut short starts at level " + std::to_string(saved_->startLevel) +
                         " with " + std::to_string(saved_->budget) +
                         " steps, which no game here starts from; it is dropped");
  else if (continueIt)
    platform_.log->Error("Continue: the game cut short was played with other documents or another version of the "
                         "game; it cannot be restored and a new game starts");
  replay::Replay declined = std::move(*saved_);
  saved_.reset();
  PlayServiceController::GetInstance().SendCutShortGame();
  continueSaved_ = false;
  if (onSavedGameDeclined) onSavedGameDeclined(declined);
}

int App::PrepareContinue() {
  // The game starts from what the one cut short started from; its recorded ticks play once the scene is up.
  continuing_ = std::move(*saved_);
  saved_.reset();
  nextDaily_ = PlayServiceController::GetInstance().CutShortWasDaily();
  PlayServiceController::GetInstance().DropCutShortGame(); // the continued game goes out whole when it ends
  continueSaved_ = false;
  nextSeed_ = continuing_->seed;
  nextTicket_ = continuing_->ticket;
  // Until the catch-up is done, from the scene's own set-up on, the game is neither heard nor shows
  // a screen of the services.
  if (SoundController* sound = SoundController::Instance) sound->Hold(true);
  PlayServiceController::GetInstance().HoldScreens(true);
  return continuing_->startLevel;
}

bool App::LeaderboardOpenAtEnd(const replay::Replay& game) {
  bool open = false;
  for (const replay::ReplayEvent& e : game.events)
    if (e.kind == replay::ReplayEvent::Kind::Press) {
      if (e.control == "GameManager.leaderButton") open = true;
      if (e.control == "Leaderboard.close") open = false;
    }
  return open;
}

void App::CatchUp() {
  replay::Replay stored = std::move(*continuing_);
  continuing_.reset();
  // Played silently and at once, as a replay is verified; the recorder takes every tick again, so the
  // game goes on as one recording.
  SoundController* sound = SoundController::Instance;
  PlayServiceController& services = PlayServiceController::GetInstance();
  replay::Playback playback(stored);
  playback.onPage = [this](bool hidden) { recorder_.OnPage(hidden); };
  for (std::int64_t tick = 1; tick <= stored.result.ticks && recorder_.Recording(); ++tick) {
    playback.Feed(engine_, tick);
    RunTick();
  }
  // The music is the one the game asked for last: the bonus tune in a bonus stage. The leaderboard
  // screen is up again if it was at the cut.
  if (sound) sound->Hold(false);
  services.HoldScreens(false);
  if (recorder_.Recording() && LeaderboardOpenAtEnd(stored) && game_) game_->CallLeaderBoard();
  // A finger held when the game was cut short is lifted: the next press is a new one.
  const engine::Input& input = engine_.GetInput();
  if (input.held) engine_.PointerUp(input.pointer);
  const replay::Replay& now = recorder_.Current();
  if (now.checkpoints != stored.checkpoints || now.result.ticks != stored.result.ticks ||
      now.result.score != stored.result.score || now.result.steps != stored.result.steps ||
      now.result.level != stored.result.level)
    platform_.log->Error("Continue: the game cut short did not play back as recorded (tick " +
                         std::to_string(now.result.ticks) + " of " + std::to_string(stored.result.ticks) +
                         "); play goes on from where it stands");
  if (onSavedGameRestored) onSavedGameRestored();
}

void App::PrepareNewGame(std::function<void()> ready) {
  // Only a new game that would start from a kept ticket waits for a fresh one: a game continued keeps its own
  // ticket, the day's game and a granted gift's game come with theirs, and a gift drawn on the device never
  // ranks, whatever ticket it carries.
  const DataManager& data = DataManager::GetInstance();
  if (continueSaved_ || nextSeed_ || startLevel_ != 1 || data.extraStep > 0) {
    ready();
    return;
  }
  PlayServiceController::GetInstance().AskFreshGame(replay::DocumentsHash(data.documentTexts),
                                                    [ready = std::move(ready)](bool) { ready(); });
}

void App::BeginGame(int startLevel) {
  // Everything a game starts from, taken before the scene's objects wake and use it.
  // A new game from level 1 starts from a game the services issued when they have one, so that it ranks: the
  // one issued for it as Play was pressed when it came in time, else a kept one.
  // A game with a gift starts from the game the gift was granted with, so that its gift ranks too.
  if (!nextSeed_ && !continuing_ && startLevel == 1) {
    PlayServiceController& services = PlayServiceController::GetInstance();
    const DataManager& data = DataManager::GetInstance();
    const std::string documents = replay::DocumentsHash(data.documentTexts);
    std::optional<platform::GameServices::IssuedGame> issued;
    if (data.extraStep > 0 && !nextDaily_) issued = services.TakeGiftGame(documents, data.extraStep);
    if (!issued) issued = services.TakeIssuedGame(documents);
    if (issued) SetNextGameTicket(issued->ticket, issued->seed);
  }
  std::uint32_t seed = nextSeed_ ? *nextSeed_ : random_.DrawSeed();
  nextSeed_.reset();
  random_.BeginGame(seed);
  const bool daily = std::exchange(nextDaily_, false);
  PlayServiceController::GetInstance().BeginGame(daily);
  overSent_ = endedForGood_ = false;
  const DataManager& data = DataManager::GetInstance();
  replay::Replay header;
  header.game = platform_.app ? platform_.app->Version() : std::string();
  header.documents = data.documentTexts;
  header.seed = seed;
  header.ticket = std::move(nextTicket_);
  nextTicket_.clear();
  header.tickRate = TicksPerSecond;
  // The day's game is the same game for everyone: it starts from the starting steps alone, and a gift the
  // player holds waits for their next game.
  header.budget = continuing_ ? continuing_->budget : daily ? data.StartStepWith(0) : data.StartStep();
  header.startLevel = startLevel;
  platform::Prefs* prefs = platform_.prefs;
  header.tips = continuing_ ? continuing_->tips : !prefs || !prefs->HasKey("Tips") || prefs->GetInt("Tips") == 1;
  recorder_.Begin(std::move(header));
}

void App::Tick() {
  if (betweenTicks) betweenTicks();
  RunTick();
  if (continuing_ && recorder_.Recording()) CatchUp();
}

void App::RunTick() {
  recorder_.BeginTick();
  engine_.Frame(TickSeconds);
  recorder_.EndTick(game_.get(), random_);
  if (recorder_.Recording()) CheckGameOver();
  if (recorder_.Recording() && recorder_.Tick() % KeepUnfinishedTicks == 0) KeepUnfinished();
}

std::string App::EndShown() const {
  if (!game_ || !game_->gameOverBoard || !game_->gameOverBoard->ActiveSelf()) return "open";
  return game_->IsCleared() ? "cleared" : "gameover";
}

void App::CheckGameOver() {
  std::string end = EndShown();
  if (end == "open") {
    overSent_ = false; // revived: the game plays on, and its longer run replaces this one at its end
    return;
  }
  if (overSent_) return;
  overSent_ = true;
  bool mayGoOn = end == "gameover" && !game_->wasRevive;
  replay::Replay ended = recorder_.Current();
  ended.result.end = end;
  PlayServiceController& services = PlayServiceController::GetInstance();
  // A game that cannot go on is reported to the device's boards now; one that may still be revived is
  // reported when it ends, or, cut short here, when the next launch lets it go.
  if (!mayGoOn) {
    endedForGood_ = true;
    services.ReportGame();
  } else {
    services.KeepGameReport();
  }
  services.SubmitRun(replay::WriteReplay(ended));
  if (onGameOver) onGameOver(ended, mayGoOn);
}

void App::SetPageHidden(bool hidden) {
  recorder_.OnPage(hidden);
  if (hidden) KeepUnfinished();
}

void App::KeepUnfinished() {
  // At an end board the run has gone already, as far as anything happened; before the first tick nothing
  // has been played (a game opened and closed at once sends no empty run, which would use its ticket).
  if (recorder_.Recording() && recorder_.Tick() > 0 && !overSent_)
    PlayServiceController::GetInstance().KeepUnfinishedRun(replay::WriteReplay(recorder_.Current()));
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
