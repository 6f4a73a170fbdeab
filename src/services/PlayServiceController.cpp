/*
 * Stands between the game and the platform's game services, turning sign-in, record, leaderboard
 * and run requests into SDK calls. A sign-in started here leads on to opening the saved game,
 * reading its bytes and placing the decoded record in DataManager; saves travel back through an
 * open and then a commit, one commit at a time. Scores gather in memory during a game, are
 * mirrored to preferences so they outlive the process, and go to the boards when the game ends or
 * is let go. An SDK completion that goes on to use the controller first compares generation_, so
 * an answer for an earlier platform or player is dropped. Configure must come before anything that
 * needs the SDK.
 */
#include "services/PlayServiceController.h"
#include "data/DataManager.h"
#include <algorithm>
#include <utility>

namespace pondle {

using Status = platform::GameServices::Status;

namespace {
// Not owned: whoever sets a controller here keeps it alive until it is replaced. Null means the
// thread uses the process's instance.
thread_local PlayServiceController* threadInstance = nullptr;

// Preferences: the best score and level the running game has to report, and whether it is a daily game
// (kept so that a game cut short is reported when it is let go); a game let go while signed out.
const char* const PlayingScore = "Playing.score";
const char* const PlayingLevel = "Playing.level";
// Present, with the value 1, only for a daily game. An absent key reads as an ordinary game.
const char* const PlayingDaily = "Playing.daily";
// Apart from the Playing keys so that a new game can overwrite or clear those while an older
// result still waits for a sign-in.
const char* const LetGoScore = "LetGo.score";
const char* const LetGoLevel = "LetGo.level";
} // namespace

PlayServiceController& PlayServiceController::GetInstance() {
  if (threadInstance) return *threadInstance;
  static PlayServiceController controller; // made once, whichever thread asks first
  return controller;
}

// Handing back the previous pointer lets uses nest: setting A gives null, setting B then gives A,
// and setting A again puts the outer one back.
PlayServiceController* PlayServiceController::SetThreadInstance(PlayServiceController* controller) {
  PlayServiceController* previous = threadInstance;
  threadInstance = controller;
  return previous;
}

void PlayServiceController::Configure(platform::Platform& platform) {
  if (platform_ == &platform) return;
  platform_ = &platform;
  // Raised before the SDK is initialised, so callbacks begun under the former platform no longer
  // match and cannot clear flags or load a record here.
  ++generation_;
  isUsing = isLogin = savePending = false;
  pendingDone.clear();
  if (auto* sdk = Sdk()) {
    platform::GameServices::ClientConfig config;
    config.debugLogging = false;
    config.savedGames = true;
    sdk->Initialise(config);
  }
}

// The identity check matters when a newer platform has been bound already: releasing the older one
// late must not unbind its successor.
void PlayServiceController::Release(const platform::Platform& platform) {
  if (platform_ != &platform) return;
  platform_ = nullptr;
  ++generation_;
  isUsing = isLogin = savePending = false;
  pendingDone.clear();
  askSignIn_ = nullptr; // it shows its question in that platform's game
}

bool PlayServiceController::IsCredential() const {
  auto* sdk = Sdk();
  return sdk && sdk->IsAuthenticated();
}

// Sdk() needs no null check of its own here, because IsCredential is false without an SDK and the
// second half is then not evaluated.
bool PlayServiceController::CanUseCloud() const { return IsCredential() && Sdk()->HasSavedGameClient(); }

// The isLogin guard keeps the preference from being written again at each later check. It needs a
// bound platform, since platform_ is used without a null check.
void PlayServiceController::MarkLogin() {
  if (isLogin) return;
  if (platform_->prefs) platform_->prefs->SetInt("Login", 1);
  isLogin = true;
}

// An already signed-in player only has waiting scores sent; the record is not opened again on that
// path, so the one in memory is kept. The return value is read after Authenticate was called, so
// it is already true if the SDK finishes the sign-in within that call.
bool PlayServiceController::CheckCredential(LoadCompleted completed) {
  auto* sdk = Sdk();
  if (!sdk) {
    // No services on this device: the same as a sign-in that failed.
    if (completed) completed();
    return false;
  }
  if (sdk->IsAuthenticated()) {
    MarkLogin();
    ReportLetGo();
    if (completed) completed();
  } else {
    sdk->Authenticate([this, gen = generation_, completed = std::move(completed)](bool ok) {
      if (gen != generation_) return;
      if (ok) {
        MarkLogin();
        ReportLetGo();
        OpenData();
      } else if (platform_->log) {
        platform_->log->Info("Game services: sign-in failed");
      }
      if (completed) completed();
    });
  }
  return IsCredential();
}

void PlayServiceController::SignIn(const std::string& why, std::function<void(bool signedIn)> done) {
  // Carries the generation from the time of the press, so an answer given after a change of
  // platform or player does not reach done. It asks IsCredential at the end instead of trusting
  // the path taken, which lets success, failure and refusal share it.
  auto finish = [this, gen = generation_, done = std::move(done)] {
    if (gen == generation_ && done) done(IsCredential());
  };
  // Without an SDK, CheckCredential runs finish at once and done hears false; with a player signed
  // in it runs at once with true.
  if (!Sdk() || IsCredential() || !askSignIn_) {
    CheckCredential(std::move(finish));
    return;
  }
  // The lambda is mutable because finish is moved out of it when the player agrees.
  askSignIn_(why, [this, gen = generation_, finish = std::move(finish)](bool agreed) mutable {
    if (gen != generation_) return;
    if (agreed)
      CheckCredential(std::move(finish));
    else
      finish();
  });
}

void PlayServiceController::OpenData() {
  if (!CanUseCloud()) return;
  // The metadata handle given by the open is what the read needs, hence the two steps.
  Sdk()->OpenSavedGame(SaveName, [this, gen = generation_](Status status, int metadata) {
    if (gen != generation_) return;
    if (status == Status::Ok) {
      LoadData(metadata);
      return;
    }
    // Most likely a passing network fault: play on with a fresh record, but keep it off the cloud so that
    // it cannot overwrite the player's stored record at the next open that works.
    if (platform_->log) platform_->log->Error("Game services: cannot open the saved game to load it");
    MakeFreshRecord(false);
  });
}

void PlayServiceController::LoadData(int metadata) {
  Sdk()->ReadSavedGame(metadata, [this, gen = generation_](Status status, std::vector<std::uint8_t> bytes) {
    if (gen != generation_) return;
    // A failed read leaves DataManager's record as it was and stores nothing, so the cloud copy
    // stays untouched.
    if (status != Status::Ok) {
      if (platform_->log) platform_->log->Error("Game services: cannot read the saved game");
      return;
    }
    // An empty saved game is one just created by the open, so the fresh record is stored at once
    // to give it content.
    if (bytes.empty()) {
      MakeFreshRecord(true);
      return;
    }
    struct Quiet : platform::Log {
      void Info(const std::string&) override {}
      void Error(const std::string&) override {}
    } quiet;
    auto record = GameData::ByteToData(bytes, platform_->log ? *platform_->log : quiet);
    if (!record) {
      // Unreadable bytes would leave the player without a record at every launch; start again from a
      // fresh one, as for a saved game never written. ByteToData has logged why.
      MakeFreshRecord(true);
      return;
    }
    // A gift taken before and not played yet is the next new game's.
    DataManager& data = DataManager::GetInstance();
    // The larger count wins instead of the sum, so loading the same record twice does not double
    // the gift: 3 in memory and 5 in the record give 5, both times. It must be read before record
    // is moved away below.
    data.extraStep = std::max(data.extraStep, record->gift);
    data.gameData = std::move(record);
  });
}

void PlayServiceController::MakeFreshRecord(bool store) {
  DataManager::GetInstance().DefaultData(platform_->clock ? platform_->clock->NowTicks() : 0);
  if (store) SaveData();
}

void PlayServiceController::SaveData(SaveCompleted completed) {
  if (!CanUseCloud()) {
    if (completed) completed(false);
    return;
  }
  Sdk()->OpenSavedGame(
      SaveName, [this, gen = generation_, completed = std::move(completed)](Status status, int metadata) mutable {
        if (gen != generation_) return;
        // Empty completions are left out here, which is why the loops over waiting can call their
        // entries without a check.
        std::vector<SaveCompleted> waiting;
        if (completed) waiting.push_back(std::move(completed));
        if (status == Status::Ok) {
          SaveGame(metadata, std::move(waiting));
          return;
        }
        if (platform_->log) platform_->log->Error("Game services: cannot open the saved game to save it");
        for (auto& done : waiting) done(false);
      });
}

// The record is serialised here, not when the save was asked for, so several saves that waited for
// one commit are all served by the latest state.
void PlayServiceController::SaveGame(int metadata, std::vector<SaveCompleted> waiting) {
  if (isUsing) {
    // One commit at a time; the latest record goes out when the one in flight is done.
    savePending = true;
    for (auto& done : waiting) pendingDone.push_back(std::move(done));
    return;
  }
  auto& data = DataManager::GetInstance();
  if (!data.gameData) {
    // Nothing to store; writing an empty record would destroy the stored one.
    if (platform_->log) platform_->log->Error("Game services: no record to save");
    for (auto& done : waiting) done(false);
    return;
  }
  // Set before the commit starts, so a save that arrives meanwhile is queued. The completion
  // clears it, or Configure, Release or a claimed transfer does.
  isUsing = true;
  auto* sdk = Sdk();
  // Each commit adds one minute to the stored play time, whatever time really passed: 300000 ms
  // becomes 360000.
  std::int64_t playedMs = sdk->PlayedTimeMs(metadata) + 60'000;
  sdk->CommitSavedGame(metadata, data.gameData->SaveToByte(), playedMs,
                       [this, gen = generation_, metadata, waiting = std::move(waiting)](Status status) {
                         if (gen != generation_) return;
                         // Cleared before the completions run, so one that saves again can start
                         // its own commit at once.
                         isUsing = false;
                         bool stored = status == Status::Ok;
                         if (!stored && platform_->log)
                           platform_->log->Error("Game services: cannot commit the saved game");
                         bool again = savePending;
                         savePending = false;
                         std::vector<SaveCompleted> next;
                         // The waiting list is emptied before the completions run, so saves they
                         // ask for are not mixed with those being served. If such a save has
                         // already started a commit, the SaveGame call below just queues next
                         // again.
                         next.swap(pendingDone);
                         for (auto& done : waiting) done(stored);
                         // The generation is compared a second time because a completion just run
                         // may have changed the platform or player.
                         if (again && gen == generation_) SaveGame(metadata, std::move(next));
                       });
}

// Keeps two maxima: highestScore_ lasts as long as the instance, gameScore only for the running
// game. With no score yet value_or gives the new one, so 120 then 90 leaves 120.
void PlayServiceController::UpdateScore(int Score) {
  highestScore_ = std::max(highestScore_, Score);
  gameScore = std::max(gameScore.value_or(Score), Score);
}

void PlayServiceController::UpdateLevel(int level) {
  highestLevel_ = std::max(highestLevel_, level);
  gameLevel = std::max(gameLevel.value_or(level), level);
}

void PlayServiceController::BeginGame(bool daily) {
  gameScore.reset();
  gameLevel.reset();
  dailyGame = daily;
}

// Writes the present state in full: a value the game lacks has its key deleted, or an earlier
// game's number would be taken for this one's.
void PlayServiceController::KeepGameReport() {
  platform::Prefs* prefs = Prefs();
  if (!prefs) return;
  for (auto [key, value] : {std::pair{PlayingScore, gameScore}, {PlayingLevel, gameLevel}})
    if (value)
      prefs->SetInt(key, *value);
    else if (prefs->HasKey(key))
      prefs->DeleteKey(key);
  if (dailyGame)
    prefs->SetInt(PlayingDaily, 1);
  else if (prefs->HasKey(PlayingDaily))
    prefs->DeleteKey(PlayingDaily);
}

void PlayServiceController::ForgetGameReport() {
  if (platform::Prefs* prefs = Prefs())
    for (const char* key : {PlayingScore, PlayingLevel, PlayingDaily})
      if (prefs->HasKey(key)) prefs->DeleteKey(key);
}

bool PlayServiceController::CutShortWasDaily() const {
  platform::Prefs* prefs = Prefs();
  return prefs && prefs->GetInt(PlayingDaily, 0) == 1;
}

// Each key is deleted as soon as its value is handed to the SDK, so a later sign-in does not
// report it again. Signed out, the keys stay for the next call.
void PlayServiceController::ReportLetGo() {
  platform::Prefs* prefs = Prefs();
  if (!prefs || !IsCredential()) return;
  for (auto [key, board] :
       {std::pair{LetGoScore, &leaderboard_score_ranking}, {LetGoLevel, &leaderboard_level_ranking}})
    if (prefs->HasKey(key)) {
      Sdk()->ReportScore(prefs->GetInt(key), *board, [](bool) {});
      prefs->DeleteKey(key);
    }
}

void PlayServiceController::ReportGame() {
  // The fields and kept preferences are emptied before the early return, so a second call finds
  // nothing to report, even after a daily or signed-out game.
  std::optional<int> score = std::exchange(gameScore, std::nullopt);
  std::optional<int> level = std::exchange(gameLevel, std::nullopt);
  bool daily = std::exchange(dailyGame, false);
  ForgetGameReport();
  // A daily game ranks on the day's board only: the all-time boards take none of it.
  if (!IsCredential() || daily) return;
  if (score) Sdk()->ReportScore(*score, leaderboard_score_ranking, [](bool) {});
  if (level) Sdk()->ReportScore(*level, leaderboard_level_ranking, [](bool) {});
}

void PlayServiceController::SubmitRun(const std::string& replay) {
  unranked.reset(); // from now on the services rank the game
  if (IsCredential()) Sdk()->SubmitRun(replay);
}

// The score goes to preferences even when signed out; only the replay needs a player.
void PlayServiceController::KeepUnfinishedRun(const std::string& replay) {
  KeepGameReport();
  if (IsCredential()) Sdk()->KeepUnfinishedRun(replay);
}

void PlayServiceController::DropCutShortGame() {
  ForgetGameReport();
  if (auto* sdk = Sdk()) sdk->DropCutShortRun();
}

std::optional<platform::GameServices::IssuedGame> PlayServiceController::TakeIssuedGame(const std::string& documents) {
  if (!IsCredential()) return std::nullopt;
  return Sdk()->TakeIssuedGame(documents);
}

void PlayServiceController::AskFreshGame(const std::string& documents, std::function<void(bool fresh)> done) {
  if (!IsCredential()) {
    if (done) done(false);
    return;
  }
  Sdk()->AskFreshGame(documents, [this, gen = generation_, done = std::move(done)](bool fresh) {
    if (gen == generation_ && done) done(fresh);
  });
}

void PlayServiceController::ClaimGift(std::function<void(int steps)> done) {
  if (!IsCredential()) {
    if (done) done(0);
    return;
  }
  Sdk()->ClaimGift(std::move(done));
}

std::optional<platform::GameServices::IssuedGame> PlayServiceController::TakeGiftGame(const std::string& documents,
                                                                                      int steps) {
  if (!IsCredential()) return std::nullopt;
  return Sdk()->TakeGiftGame(documents, steps);
}

// The order matters: the Playing values and the daily mark are read before ForgetGameReport
// deletes them, and ReportLetGo follows so that a signed-in player's values go out now. Where an
// earlier game still waits, the better number stays: 150 cut short against 200 waiting keeps 200.
// A daily game's values are dropped.
void PlayServiceController::SendCutShortGame() {
  // What the game cut short had to report goes to the boards as it went out, now or at the next sign-in.
  if (platform::Prefs* prefs = Prefs(); prefs && !CutShortWasDaily())
    for (auto [from, to] : {std::pair{PlayingScore, LetGoScore}, {PlayingLevel, LetGoLevel}})
      if (prefs->HasKey(from)) prefs->SetInt(to, std::max(prefs->GetInt(from), prefs->GetInt(to, 0)));
  ForgetGameReport();
  ReportLetGo();
  if (auto* sdk = Sdk()) sdk->SendCutShortRun();
}

bool PlayServiceController::OffersAccount() const {
  auto* sdk = Sdk();
  return sdk && sdk->OffersAccount();
}

std::string PlayServiceController::PlayerName() const { return OffersAccount() ? Sdk()->PlayerName() : std::string(); }

void PlayServiceController::RequestTransferCode(
    std::function<void(std::string code, std::string expires, std::string error)> done) {
  if (!OffersAccount()) {
    if (done) done({}, {}, platform::GameServices::NotOffered);
    return;
  }
  Sdk()->RequestTransferCode(
      [gen = generation_, this, done = std::move(done)](std::string code, std::string expires, std::string error) {
        if (gen == generation_ && done) done(std::move(code), std::move(expires), std::move(error));
      });
}

void PlayServiceController::ChooseName(const std::string& name,
                                       std::function<void(std::string stored, std::string error)> done) {
  if (!OffersAccount()) {
    if (done) done({}, platform::GameServices::NotOffered);
    return;
  }
  Sdk()->ChooseName(name, [gen = generation_, this, done = std::move(done)](std::string stored, std::string error) {
    if (gen == generation_ && done) done(std::move(stored), std::move(error));
  });
}

void PlayServiceController::ClaimTransferCode(const std::string& code, std::function<void(std::string error)> done) {
  if (!OffersAccount()) {
    if (done) done(platform::GameServices::NotOffered);
    return;
  }
  Sdk()->ClaimTransferCode(code, [gen = generation_, this, done = std::move(done)](std::string error) {
    if (gen != generation_) return;
    // The switch happens before done runs, so the caller already finds the old record gone and the
    // new one being opened.
    if (error.empty()) ReopenForClaimedPlayer();
    if (done) done(std::move(error));
  });
}

void PlayServiceController::ReopenForClaimedPlayer() {
  // Everything under way belongs to the player this device left: completions of its opens and commits are
  // ignored from now on, and its record must never be committed over the claimed player's.
  ++generation_;
  isUsing = savePending = false;
  // Taken into a local and run only after the old state is cleared, so a completion that asks for
  // a new save cannot queue into the list being walked or find the former player's record.
  std::vector<SaveCompleted> dropped;
  dropped.swap(pendingDone);
  gameScore.reset();
  gameLevel.reset();
  unranked.reset();
  // Until the claimed record has loaded, SaveGame finds no record and refuses to commit.
  DataManager::GetInstance().gameData.reset();
  for (auto& done : dropped)
    if (done) done(false);
  MarkLogin();
  // Comes after the generation was raised, so this open carries the new number and its answer is
  // accepted.
  OpenData();
}

void PlayServiceController::ShowLeaderBoard(std::optional<UnrankedRun> run) {
  if (screensHeld) return;
  unranked = run;
  ShowBoards("score");
}

void PlayServiceController::ShowDailyBoard() {
  if (screensHeld) return;
  unranked.reset();
  ShowBoards("daily");
}

void PlayServiceController::ShowBoards(const std::string& first) {
  firstBoard = first;
  // The screen opens once the player is signed in, after agreeing to it when asked.
  SignIn(BoardsSignInText, [this, first](bool signedIn) {
    // screensHeld is looked at again because the sign-in can end long after the press, when a hold
    // may have begun.
    if (!signedIn || screensHeld) return;
    // Set a second time because another press may have picked a different board while this sign-in
    // was pending.
    firstBoard = first;
    Sdk()->ShowLeaderboards();
  });
}

bool PlayServiceController::OffersDaily() const {
  auto* sdk = Sdk();
  return sdk && sdk->OffersDaily();
}

// Without services the default entry stands in, so callers need no null case.
platform::GameServices::DailyEntry PlayServiceController::Daily() const {
  auto* sdk = Sdk();
  return sdk ? sdk->Daily() : platform::GameServices::DailyEntry{};
}

void PlayServiceController::RefreshDaily() {
  if (auto* sdk = Sdk()) sdk->RefreshDaily();
}

// Asks only for an SDK, not for a signed-in player; whatever the services answer, a game or an
// error, is passed on as it is.
void PlayServiceController::StartDaily(
    const std::string& documents,
    std::function<void(std::optional<platform::GameServices::DailyStart>, std::string error)> done) {
  auto* sdk = Sdk();
  if (!sdk) {
    if (done) done(std::nullopt, "no game services on this device");
    return;
  }
  sdk->StartDaily(documents, [this, gen = generation_, done = std::move(done)](auto start, std::string error) {
    if (gen != generation_) return;
    if (done) done(std::move(start), std::move(error));
  });
}

} // namespace pondle
