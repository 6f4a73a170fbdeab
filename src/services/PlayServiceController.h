#pragma once
#include "platform/Platform.h"
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pondle {

// The game's one door to the game-services SDK: sign-in, the saved player record in a cloud saved game,
// and the score and level leaderboards. A plain object living for the whole process. Every operation is
// safe while the player is signed out: cloud and leaderboard calls then do nothing, and the ones that
// need a player ask to sign in instead (SignIn).
class PlayServiceController {
public:
  // Run when a CheckCredential ends.
  using LoadCompleted = std::function<void()>;
  // Run when a save ends: whether the record it was asked for is now in the cloud.
  using SaveCompleted = std::function<void(bool stored)>;

  // The name of the cloud saved game that holds the player record.
  static inline const std::string SaveName = "tervik.pondle";

  // The process's one instance, made at the first call; or, on a thread that set its own, that one.
  static PlayServiceController& GetInstance();
  // Makes `controller` the one GetInstance() gives on this thread (nullptr: the process's again) and gives
  // the previous one. A replay played on a worker thread uses its own so that games never share one.
  static PlayServiceController* SetThreadInstance(PlayServiceController* controller);

  PlayServiceController() = default;
  PlayServiceController(const PlayServiceController&) = delete;
  PlayServiceController& operator=(const PlayServiceController&) = delete;

  // Binds the instance to the platform and configures the SDK (debug logging off, saved games on).
  // App's constructor calls it before any other operation; calling it again with the same platform
  // changes nothing. Another platform (a new App, as tests make) starts afresh, and completions of
  // calls made before are then ignored.
  void Configure(platform::Platform& platform);
  // Forgets `platform` when it is the one bound (its App goes away); operations then act as signed out.
  void Release(const platform::Platform& platform);

  // Leaderboard ids: settings of the game-services console.
  std::string leaderboard_score_ranking = "score_ranking";
  std::string leaderboard_level_ranking = "level_ranking";

  // Whether the SDK's local user is signed in, asked at every call.
  bool IsCredential() const;
  // A signed-in player has been seen in this process.
  bool IsLogin() const { return isLogin; }

  // Makes sure the player is signed in, starting a sign-in when needed. `completed` (may be empty) runs
  // at once when already signed in, else when the sign-in ends either way. A sign-in started here loads
  // the cloud record once it succeeds. Returns whether the player is signed in now: false while a sign-in
  // it started is under way.
  bool CheckCredential(LoadCompleted completed);
  // The question a sign-in the game starts asks the player first, as a phone's own sign-in screen does: `why`
  // says what the press that needs it is for, and `answer` is told whether the player agreed (it may never
  // be told: another way of signing in was chosen). Set by the app, which shows it in the scene open.
  using SignInQuestion = std::function<void(const std::string& why, std::function<void(bool agreed)> answer)>;
  void SetSignInQuestion(SignInQuestion question) { askSignIn_ = std::move(question); }
  // Signs the player in for a press that needs it, asking first. `done` (may be empty) runs once with whether
  // the player is signed in: at once when already, with false when declined (nothing is made, no account,
  // no profile), else when the sign-in ends. Without a question set the sign-in starts at once.
  void SignIn(const std::string& why, std::function<void(bool signedIn)> done);
  // What the leaderboard screen's sign-in question says.
  static constexpr const char* BoardsSignInText = "board.signIn"; // a text id

  // Loads the cloud record into the data manager.
  void OpenData();
  // Writes the data manager's record to the cloud. `completed` (may be empty) runs once, when a commit
  // holding the record as it is now (or later) has ended, with whether it worked; at once with false
  // when signed out. A save asked for while a commit is in flight waits for the commit after it.
  // Completions of a configuration that has gone never run.
  void SaveData(SaveCompleted completed = nullptr);
  // The running game's total score (after a capture) and level (at a level's set-up). A leaderboard keeps
  // each game once, with its best: the game's highest reported score and level go to the boards once, when
  // the game ends (ReportGame). The points the steps left make at the end are no capture's and are not
  // reported, so the device's boards hold the numbers the game's server ranks.
  void UpdateScore(int Score);
  void UpdateLevel(int level);
  // The game ended: its best score (when a capture reported one) and level are reported, once, and the next
  // game starts from nothing.
  void ReportGame();
  // The running game's highest reported score so far (0 before its first capture).
  int ReportedScore() const { return gameScore.value_or(0); }
  // A game begins (`daily`: the day's daily game, which the services rank on the day's board only, so it is
  // reported to no board here): what an earlier one left unreported (a game never ended) is not this one's.
  void BeginGame(bool daily = false);
  // Keeps what the running game has to report with the device's preferences, so that a game cut short by a
  // closed app reaches the boards when a later launch lets it go (SendCutShortGame). Done with each keep of
  // the game in progress, and at a game-over board the game may still go on from.
  void KeepGameReport();
  // The game kept as cut short was the day's daily game.
  bool CutShortWasDaily() const;
  // The highest score and level reported through this instance, signed in or not: a replay played
  // with an instance of its own gives what its game reported, which is what the boards rank.
  int HighestScoreReported() const { return highestScore_; }
  int HighestLevelReported() const { return highestLevel_; }
  // A game whose run has not been sent yet (it is on its game-over or final board), shown on the
  // leaderboard screen as the player's own row until the run goes out and the services rank it.
  struct UnrankedRun {
    int score = 0; // as the boards will rank it
    int level = 0;
    std::string unrankedPoints; // what of the game's own total they leave out ("+2 for steps left"), or ""
  };
  // Shows the SDK's leaderboard screen; signed out, it asks to sign in first and shows it once signed in.
  // `run` is the game on the board.
  void ShowLeaderBoard(std::optional<UnrankedRun> run = std::nullopt);
  const std::optional<UnrankedRun>& Unranked() const { return unranked; }
  // The leaderboard screen opened on the daily game's board.
  void ShowDailyBoard();
  // The board the leaderboard screen opens on ("score", or "daily" after ShowDailyBoard).
  const std::string& FirstBoard() const { return firstBoard; }
  // While held (a continued game catching up on its recorded ticks) ShowLeaderBoard shows nothing: the
  // screen of a press long past would open over the game after it.
  void HoldScreens(bool hold) { screensHeld = hold; }

  // runs (services that rank a game from its replay; the others ignore them)
  // Hands a finished game's replay to the services; nothing when signed out.
  void SubmitRun(const std::string& replay);
  // Keeps the game in progress as it stands, so closing the app does not lose it.
  void KeepUnfinishedRun(const std::string& replay);
  // The game an earlier launch left unfinished goes out as far as it went (at launch when it is not on
  // offer to be continued, else when the player declines it), and its best score and level reach the boards
  // (at the next sign-in when signed out now).
  void SendCutShortGame();
  // Forgets it: it is continued, and the continued game goes out (and is reported) when it ends.
  void DropCutShortGame();
  // The seed and ticket the services issued for the game about to start, or none (signed out, none kept).
  std::optional<platform::GameServices::IssuedGame> TakeIssuedGame(const std::string& documents);
  // Asks for a ticket issued now for the new game about to start (see GameServices::AskFreshGame); `done`
  // runs once (not when this configuration has gone), with false at once when signed out.
  void AskFreshGame(const std::string& documents, std::function<void(bool fresh)> done);
  // The menu's gift as the services grant it (0: none granted, signed out or no server answered).
  void ClaimGift(std::function<void(int steps)> done);
  // The game the gift of `steps` was granted with, or none.
  std::optional<platform::GameServices::IssuedGame> TakeGiftGame(const std::string& documents, int steps);

  // the daily game (services that have none answer State::None)
  bool OffersDaily() const;
  platform::GameServices::DailyEntry Daily() const;
  void RefreshDaily();
  // The game for a daily attempt on the documents of hash `documents` (those loaded); `done` runs once
  // (not when this configuration has gone), with the game or why there is none.
  void StartDaily(const std::string& documents,
                  std::function<void(std::optional<platform::GameServices::DailyStart>, std::string error)> done);
  // the player's account (services that keep one on a server; without it the screens hide these)
  bool OffersAccount() const;
  // The name the boards show for the player, "" when none is known.
  std::string PlayerName() const;
  // A code for another device to sign in as this player, and when it expires (ISO 8601, UTC); or why not
  // (a reason of platform::GameServices: NotOffered, NoServer, TooManyTries, or the server's words).
  void RequestTransferCode(std::function<void(std::string code, std::string expires, std::string error)> done);
  // Signs this device in as the player of a code from another device. On success the saved record is opened
  // again: the record in memory is dropped at once (it is the player this device leaves), saves still to be
  // committed from it are dropped, and the claimed player's record is loaded as at a sign-in.
  void ClaimTransferCode(const std::string& code, std::function<void(std::string error)> done);
  // The player's name on the boards: the stored name, or why it was refused.
  void ChooseName(const std::string& name, std::function<void(std::string stored, std::string error)> done);

private:
  void ShowBoards(const std::string& first);
  void ReopenForClaimedPlayer();
  void LoadData(int metadata);
  void SaveGame(int metadata, std::vector<SaveCompleted> waiting);
  // A fresh record stamped now becomes the data manager's; `store` also saves it.
  void MakeFreshRecord(bool store);
  void MarkLogin();
  void ForgetGameReport();
  // Reports a game let go while signed out, once signed in.
  void ReportLetGo();
  platform::Prefs* Prefs() const { return platform_ ? platform_->prefs : nullptr; }
  platform::GameServices* Sdk() const { return platform_ ? platform_->services : nullptr; }
  bool CanUseCloud() const;

  platform::Platform* platform_ = nullptr;
  // Bumped by Configure so that completions of an earlier configuration are ignored.
  std::uint64_t generation_ = 0;
  bool isUsing = false;         // a commit of the saved game is in flight
  bool isLogin = false;         // a sign-in has been seen to succeed in this process
  std::optional<int> gameScore; // the running game's best score and level, not yet reported
  std::optional<int> gameLevel;
  bool dailyGame = false;              // the running game is the day's daily game
  std::optional<UnrankedRun> unranked; // see ShowLeaderBoard; cleared when a run is handed over
  bool screensHeld = false;            // see HoldScreens
  std::string firstBoard = "score";    // see FirstBoard
  bool savePending = false;            // a save asked for while a commit was in flight, to commit after it
  int highestScore_ = 0;
  int highestLevel_ = 0;
  std::vector<SaveCompleted> pendingDone; // the completions of the saves waiting for that commit
  SignInQuestion askSignIn_;              // see SetSignInQuestion
};

} // namespace pondle
