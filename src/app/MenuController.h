#pragma once
#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Engine.h"
#include "engine/Sequence.h"
#include "engine/Text.h"
#include "platform/GameServices.h"
#include "text/Languages.h"
#include <cstdint>
#include <functional>
#include <string>

namespace pondle {

// The main menu: the menu tune, play (after a sign-in or the player's refusal of one), the settings panel,
// the leaderboard, and a gift of extra steps every four hours counted from the saved record's lastReward.
// The clock is read once, when the record is first seen; from then on the countdown runs on frame time,
// so a change of the device clock shows at the next opening of the menu.
class MenuController : public engine::Component {
public:
  // The gift interval, seconds.
  static constexpr std::int32_t FourHours = 14400;
  // What the gift dialog says when the gift's stamp could not be stored.
  static constexpr const char* GiftNotStored = "gift.notStored";

  // scene values
  engine::Text* rewardTime = nullptr;   // countdown, "Redeem" or "Active"
  engine::Template setting;             // the settings panel
  engine::Template redeemMessage;       // the gift dialog
  engine::GameObject* loader = nullptr; // shown while the sign-in request is open, or a new game waits
  engine::Text* loaderLabel = nullptr;  // what the loader says it waits for
  engine::Template requester;           // the yes/no dialog of the sign-in request
  engine::Animator* gift = nullptr;     // the gift box: "shaking" when ready, "empty" once taken
  // A game cut short, asked about on the play button's way into the game: its level (-1 for none, 0 for
  // one that cannot be restored), and where the player's answer goes (true: continue it).
  std::function<int()> savedGameLevel;
  std::function<void(bool continueIt)> answerSavedGame;
  // The daily game's entry: its button's label ("Daily game", or "Practice" once the day's ranked attempt
  // was played), the line under it (today's rank, "Not played today", "Needs a connection", ...; a press
  // on it opens the daily board) and the time to the next day's game, read from the clock as it moves.
  engine::Text* dailyLabel = nullptr;
  engine::Text* dailyStatus = nullptr;
  engine::Text* dailyNext = nullptr;
  // Readies the next game before its scene opens, then runs `ready` (at once, or later: a new game online
  // waits for the ticket the server issues for it). Empty: the game opens at once.
  std::function<void(std::function<void()> ready)> prepareNewGame;
  // Makes the next game the daily attempt the services handed out (its ticket and seed; the day's ranked try,
  // or practice).
  std::function<void(const std::string& ticket, std::uint32_t seed, bool ranked)> startDailyGame;
  // Where the settings panel's language button goes; the menu opens again in the language chosen, with the
  // settings panel open (openSettingsAtStart).
  std::function<void(const text::Catalogue& language)> chooseLanguage;
  bool openSettingsAtStart = false;

  void Start() override;
  void Update() override;

  // buttons
  void BtnRedeem();
  void BtnPlay(); // asks about a game cut short first, then starts the game
  void StartGame();
  void BtnSetting();
  void ShowLeaderBoard();
  void BtnDaily();      // today's daily game; a later attempt of the day is asked about first (practice)
  void BtnDailyBoard(); // the leaderboard screen on the daily board

  // callbacks handed to the dialogs and the game services
  void OnRedeemed();
  void YesNoListener(bool isYes);
  void OnLogin();
  void CloseSetting();
  // The sign-in question's third answer, where the services keep accounts: a code from another phone;
  // `back` opens the question again.
  void HaveCode(std::function<void()> back);
  // The services' sign-in question in the menu (PlayServiceController::SignIn): the play button's question
  // with `why` for its text, "I have a code" where the services keep accounts.
  void AskSignIn(const std::string& why, std::function<void(bool agreed)> answer);
  // A code was claimed: this device plays as `name` now, and the menu shows that player's record.
  void OnClaimed(const std::string& name);

  // The gift label for `totalSeconds` left: "Redeem" at 0 or less, else H:MM:SS on one line (4:00:00;
  // ten hours or more keep all their digits).
  static std::string RewardLabel(int totalSeconds, const text::Catalogue& texts = text::English());
  // The daily entry's texts: the line under its button for the services' entry (`today`: the UTC day now,
  // YYYY-MM-DD), and the time from `utcNowTicks` to the next UTC midnight ("Next in 5 h 12 min").
  static std::string DailyStatusText(const platform::GameServices::DailyEntry& entry, const std::string& today,
                                     bool signedIn, const text::Catalogue& texts = text::English());
  static std::string NextDailyText(std::int64_t utcNowTicks, const text::Catalogue& texts = text::English());
  // The ids of what the sign-in question says for the gift box and for the daily game.
  static constexpr const char* GiftSignInText = "menu.gift.signIn";
  // What the menu says before the day's ranked try starts (answered "Start" or "Not now").
  static constexpr const char* RankedTryTitle = "daily.rankedTry.title";
  static constexpr const char* RankedTryText = "daily.rankedTry.text";
  static constexpr const char* DailySignInText = "daily.signIn";
  // Frames a press waits, once the player has agreed to sign in, for what it needs (the saved record, the
  // day's game) before it gives up.
  static constexpr int AfterSignInFrames = 600;
  // The line under the entry when the services have no daily game (the device's own, with no server); the
  // countdown is then empty.
  static constexpr const char* NoDailyText = "daily.status.noServer";
  // Frames between two looks at the services' daily entry (the countdown follows the clock every frame).
  static constexpr int DailyLookFrames = 15;
  // How long Play waits for the game the server issues for it before a kept one starts the game, seconds:
  // on a good line the answer takes a few frames; on a bad one a fresh connection takes several round trips
  // of a few hundred milliseconds, and a line that says nothing for two seconds says nothing in time.
  static constexpr float NewGameWaitSeconds = 2.0f;
  // A wait shorter than this shows nothing (the menu just takes no presses), so a good line never flashes
  // the loader; a longer one shows it, saying what it waits for.
  static constexpr float ShowWaitAfterSeconds = 0.25f;
  static constexpr const char* StartingText = "menu.starting";

  // read-only views for the snapshot and tests
  bool HasData() const { return isData; }
  bool CanRedeem() const { return Redeemable; }
  double ElapsedSeconds() const { return totalSecond; }
  bool SettingOpen() const { return IsSetting; }
  bool StartingGame() const { return startingGame_; } // Play waits for the new game's ticket
  const platform::GameServices::DailyEntry& DailyShown() const { return daily_; }

private:
  void UpdateTime();
  void CheckRewardTime();
  void UpdateRewardTime(int totalSeconds);
  engine::Sequence RedeemGift(int granted); // `granted`: the services' gift, 0 to draw one here
  engine::Sequence RequestLogin();
  engine::Sequence CallSetting();
  void TakeGift(); // the gift, when it is due
  void UpdateDaily(bool lookAtServices);
  // Asks "Continue level N?" about a game cut short: yes starts it; no (or none on offer, or one that cannot
  // be restored, declined at once) runs `declined`.
  void AskAboutKeptGame(std::function<void()> declined);
  void StartDailyAttempt();
  // Play's way into the game for a signed-in player: readied first (prepareNewGame), within NewGameWaitSeconds.
  void StartNewGame();
  void OpenNewGame();
  void ShowLoader(const char* textId);

  double totalSecond = 0;                    // seconds since lastReward
  bool IsSetting = false;                    // the settings panel is open
  bool Redeemable = false;                   // the gift can be taken
  bool isData = false;                       // a saved record was found and the countdown runs
  std::int32_t extraStep = 0;                // the steps of the gift being handed out
  bool isRedeemed = false;                   // the gift's steps went to the data manager and a game is to start
  bool askingContinue = false;               // the question about a game cut short is open
  platform::GameServices::DailyEntry daily_; // as last looked at
  std::string dailyDay_;                     // the UTC day the entry last saw: a new one asks for its game
  int dailyLook_ = 0;                        // frames to the next look at the services
  bool dailyBusy_ = false;                   // a daily attempt is being asked for, or asked about
  // Frames left to a press made before a sign-in the player agreed to: the gift waits for the record, the
  // daily game for the day's game (0: none waits).
  int giftAfterSignIn_ = 0;
  int dailyAfterSignIn_ = 0;
  bool startingGame_ = false; // Play waits for the new game to be readied; the menu takes no presses meanwhile
  float startWaited_ = 0;     // seconds of that wait so far
};

} // namespace pondle
