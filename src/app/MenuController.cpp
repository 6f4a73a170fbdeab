#include "app/MenuController.h"
#include "app/scenes/Panels.h"
#include "data/DataManager.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "ui/GiftPopController.h"
#include "ui/SettingController.h"
#include "ui/YesNoController.h"
#include <algorithm>
#include <cmath>
#include <limits>

namespace pondle {

void MenuController::Start() {
  if (SoundController::Instance) SoundController::Instance->PlayMenuBg();
  UpdateTime();
  CheckRewardTime();
  UpdateDaily(true);
  if (openSettingsAtStart) BtnSetting();
}

void MenuController::Update() {
  if (startingGame_) {
    // Counted in frame time, so the wait is the same at any frame rate; the menu keeps drawing meanwhile.
    startWaited_ += float(engine().DeltaTime());
    if (startWaited_ >= ShowWaitAfterSeconds && loader && !loader->ActiveSelf()) ShowLoader(StartingText);
    if (startWaited_ >= NewGameWaitSeconds) OpenNewGame(); // a kept ticket starts it
  }
  UpdateDaily(--dailyLook_ <= 0);
  if (giftAfterSignIn_ > 0) --giftAfterSignIn_;
  if (!isData) {
    // The record may arrive from the cloud after the menu opened.
    UpdateTime();
    if (!isData) return;
  }
  if (giftAfterSignIn_ > 0) {
    // The gift box pressed before the sign-in: the record is here, and the gift is taken if it is due.
    giftAfterSignIn_ = 0;
    TakeGift();
  }
  if (Redeemable) return;
  totalSecond += double(engine().DeltaTime());
  CheckRewardTime();
}

void MenuController::UpdateTime() {
  const auto& gameData = DataManager::GetInstance().gameData;
  if (!gameData) return;
  isData = true;
  totalSecond = platform::Clock::SecondsBetween(gameData->lastReward, engine().platform.clock->NowTicks());
  CheckRewardTime();
}

void MenuController::CheckRewardTime() {
  if (!isData) {
    if (rewardTime) rewardTime->text = engine().Texts().Get("menu.gift.active");
    return;
  }
  // A record stamped far in the future (a clock set back) must not overflow the label's count.
  double remaining = double(FourHours) - std::trunc(totalSecond);
  remaining = std::clamp(remaining, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max()));
  if (remaining <= 0) {
    Redeemable = true;
    if (gift) gift->Play("shaking");
  }
  UpdateRewardTime(int(remaining));
}

std::string MenuController::RewardLabel(int totalSeconds, const text::Catalogue& texts) {
  if (totalSeconds <= 0) return texts.Get("menu.gift.redeem");
  // One time of day, read at a glance: hours as they are, then minutes and seconds of two digits.
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  return texts.Get("time.clock", {{"h", std::to_string(totalSeconds / 3600)},
                                  {"mm", two((totalSeconds / 60) % 60)},
                                  {"ss", two(totalSeconds % 60)}});
}

void MenuController::UpdateRewardTime(int totalSeconds) {
  if (rewardTime) rewardTime->text = RewardLabel(totalSeconds, engine().Texts());
}

void MenuController::BtnRedeem() {
  if (startingGame_) return;
  PlayServiceController& services = PlayServiceController::GetInstance();
  if (services.IsCredential()) {
    services.CheckCredential(nullptr);
    TakeGift();
    return;
  }
  // The gift is kept with the player's record: asked first, then taken once the record has come.
  engine::Ref<MenuController> self(this);
  services.SignIn(GiftSignInText, [self](bool signedIn) {
    if (self && signedIn) self->giftAfterSignIn_ = AfterSignInFrames;
  });
}

void MenuController::TakeGift() {
  if (!Redeemable) return;
  Redeemable = false;
  // The server's gift ranks with the game it was granted with; with none granted (no server answered, or
  // it has none due yet) the gift is drawn here, and its game plays and is kept as the server allows.
  engine::Ref<MenuController> self(this);
  PlayServiceController::GetInstance().ClaimGift([self](int granted) {
    if (self) self->engine().StartSequence(*self, self->RedeemGift(granted));
  });
}

engine::Sequence MenuController::RedeemGift(int granted) {
  DataManager& data = DataManager::GetInstance();
  extraStep = granted > 0 ? granted : data.RedeemStep(*engine().platform.random, engine().platform.log);
  engine::Ref<GiftPopController> pop;
  if (redeemMessage) {
    auto& dialog = engine().Instantiate(redeemMessage);
    pop = dialog.GetComponent<GiftPopController>();
    if (pop) {
      pop->SetUp(extraStep, [this] { OnRedeemed(); });
      pop->Wait();
    }
  }
  totalSecond = 0;
  UpdateRewardTime(FourHours);
  if (gift) gift->Play("empty");
  // Stamped and stored before the steps are granted: the claim goes through only once the stamp is in
  // the cloud, so no gift is ever granted twice, and leaving meanwhile loses this gift rather than
  // repeating it.
  if (auto record = data.gameData) {
    std::int64_t before = record->lastReward;
    int giftBefore = record->gift;
    std::int64_t stamp = engine().platform.clock->NowTicks();
    record->lastReward = stamp;
    // The steps are stored with the stamp, and stay with the record until a new game starts with them: a game
    // cut short continued first, or the app closed meanwhile, loses none. (One gift at a time goes into a
    // game, so the larger waits.)
    record->gift = std::max(record->gift, extraStep);
    engine::Ref<MenuController> self(this);
    PlayServiceController::GetInstance().SaveData([self, pop, record, before, giftBefore, stamp, granted](bool stored) {
      if (stored) {
        if (pop) pop->Stored();
        return;
      }
      if (granted > 0) {
        // The server granted this gift and counts it as given, whatever this device could store: undoing the
        // stamp would make the next claim within four hours one the server refuses. The stamp and the steps
        // stay with the record in memory and go with its next save (the game's, as it takes the steps).
        if (self)
          self->engine().platform.log->Error(
              "Menu: the gift's stamp could not be stored; the gift the server granted is kept, and the stamp goes "
              "with the next save");
        if (pop) pop->Stored();
        return;
      }
      // Nothing was granted, so the gift is still due: the stamp goes back to the one the cloud keeps.
      if (record->lastReward == stamp) {
        record->lastReward = before;
        record->gift = giftBefore;
      }
      if (pop) pop->Failed(GiftNotStored);
      if (self) self->isData = false; // the countdown is read again from the record
    });
  } else {
    engine().platform.log->Error("Menu: the saved record went away before the gift could be stamped");
    if (pop) pop->Failed(GiftNotStored);
  }
  co_await engine::WaitFrame();
}

void MenuController::OnRedeemed() {
  DataManager& data = DataManager::GetInstance();
  data.extraStep = std::max(extraStep, data.gameData ? data.gameData->gift : 0);
  isRedeemed = true;
  extraStep = 0;
  if (isRedeemed) {
    isRedeemed = false;
    // A game cut short is asked about first, as on the play button's way. A game continued plays on with
    // the budget it started with (its replay must stay the game it was), so the gift's steps wait for
    // the next new game.
    BtnPlay();
  }
}

void MenuController::BtnPlay() {
  if (askingContinue || startingGame_) return;
  AskAboutKeptGame([this] { StartGame(); });
}

void MenuController::AskAboutKeptGame(std::function<void()> declined) {
  int level = savedGameLevel ? savedGameLevel() : -1;
  if (level <= 0) {
    if (level == 0 && answerSavedGame) answerSavedGame(false);
    declined();
    return;
  }
  askingContinue = true;
  engine::Ref<MenuController> self(this);
  scenes::OpenYesNo(engine(), "continue.title", engine().Texts().Get("continue.text", {{"level", level}}),
                    [self, declined = std::move(declined)](bool isYes) {
                      if (!self) return;
                      self->askingContinue = false;
                      if (self->answerSavedGame) self->answerSavedGame(isYes);
                      if (isYes)
                        self->StartGame();
                      else
                        declined();
                    });
}

void MenuController::StartGame() {
  if (PlayServiceController::GetInstance().IsCredential()) {
    StartNewGame();
    return;
  }
  ShowLoader("menu.signingIn");
  engine().StartSequence(*this, RequestLogin());
}

void MenuController::ShowLoader(const char* textId) {
  if (loaderLabel) loaderLabel->text = engine().Texts().Get(textId);
  if (loader) loader->SetActive(true);
}

void MenuController::StartNewGame() {
  if (startingGame_) return;
  if (!prepareNewGame) {
    engine().OpenScene("GamePlay");
    return;
  }
  startingGame_ = true;
  startWaited_ = 0;
  if (loader && loader->ActiveSelf()) ShowLoader(StartingText); // up since the sign-in: it now waits for this
  engine::Ref<MenuController> self(this);
  prepareNewGame([self] {
    if (self) self->OpenNewGame();
  });
}

void MenuController::OpenNewGame() {
  if (!startingGame_) return; // readied after the wait ran out: the game has started already
  startingGame_ = false;
  if (loader) loader->SetActive(false);
  engine().OpenScene("GamePlay");
}

engine::Sequence MenuController::RequestLogin() {
  if (requester) {
    auto& dialog = engine().Instantiate(requester);
    if (auto* question = dialog.GetComponent<YesNoController>())
      question->SetUp("common.notice", "signIn.play", [this](bool isYes) { YesNoListener(isYes); });
    if (auto* question = dialog.GetComponent<YesNoController>();
        question && PlayServiceController::GetInstance().OffersAccount())
      question->SetOther([this] {
        // back to the question, which the loader still waits behind
        HaveCode([this] { engine().StartSequence(*this, RequestLogin()); });
      });
  }
  co_await engine::WaitFrame();
}

void MenuController::AskSignIn(const std::string& why, std::function<void(bool agreed)> answer) {
  auto& dialog = requester ? engine().Instantiate(requester) : engine().Instantiate(scenes::SignInQuestion());
  auto* question = dialog.GetComponent<YesNoController>();
  if (!question) {
    if (answer) answer(false);
    return;
  }
  question->SetUp("signIn.title", why, answer);
  if (PlayServiceController::GetInstance().OffersAccount()) {
    engine::Ref<MenuController> self(this);
    question->SetOther([self, why, answer] {
      if (self)
        self->HaveCode([self, why, answer] {
          if (self) self->AskSignIn(why, answer);
        });
    });
  }
}

void MenuController::YesNoListener(bool isYes) {
  if (isYes) {
    // The sign-in may end after the menu has gone.
    engine::Ref<MenuController> self(this);
    PlayServiceController::GetInstance().CheckCredential([self] {
      if (self) self->OnLogin();
    });
    return;
  }
  if (loader) loader->SetActive(false);
  engine().OpenScene("GamePlay");
}

void MenuController::OnLogin() { StartGame(); }

void MenuController::HaveCode(std::function<void()> back) {
  engine::Ref<MenuController> self(this);
  scenes::OpenClaimCode(
      engine(),
      [self](const std::string& name) {
        if (self) self->OnClaimed(name);
      },
      [self, back = std::move(back)] {
        if (self && back) back();
      });
}

void MenuController::OnClaimed(const std::string& name) {
  if (loader) loader->SetActive(false);
  // The record shown so far was the player this device left: the countdown starts again from the claimed
  // player's record as soon as it has loaded.
  isData = false;
  Redeemable = false;
  CheckRewardTime();
  // A game cut short here was the other player's; it is not offered to this one.
  if (savedGameLevel && answerSavedGame && savedGameLevel() >= 0) answerSavedGame(false);
  const text::Catalogue& texts = engine().Texts();
  scenes::OpenMessage(engine(), "move.welcome.title",
                      texts.Get("move.welcome.text", {{"name", name.empty() ? texts.Get("move.welcome.you") : name}}),
                      "common.ok", true, nullptr);
}

void MenuController::BtnSetting() {
  if (IsSetting || startingGame_) return;
  IsSetting = true;
  engine().StartSequence(*this, CallSetting());
}

engine::Sequence MenuController::CallSetting() {
  if (setting) {
    auto& panel = engine().Instantiate(setting);
    if (auto* settings = panel.GetComponent<SettingController>()) {
      settings->isMenu = true;
      settings->AddListener([this] { CloseSetting(); });
      settings->chooseLanguage = chooseLanguage;
    }
  }
  co_await engine::WaitFrame();
}

void MenuController::CloseSetting() { IsSetting = false; }

void MenuController::ShowLeaderBoard() {
  if (!startingGame_) PlayServiceController::GetInstance().ShowLeaderBoard();
}

// the daily game

std::string MenuController::NextDailyText(std::int64_t utcNowTicks, const text::Catalogue& texts) {
  constexpr std::int64_t TicksPerDay = 24 * 3600 * platform::Clock::TicksPerSecond;
  std::int64_t intoDay = utcNowTicks % TicksPerDay;
  if (intoDay < 0) intoDay += TicksPerDay;
  std::int64_t seconds = (TicksPerDay - intoDay) / platform::Clock::TicksPerSecond;
  std::int64_t hours = seconds / 3600, minutes = seconds / 60 % 60;
  if (hours > 0) return texts.Get("daily.next.hours", {{"h", hours}, {"min", minutes}});
  if (minutes > 0) return texts.Get("daily.next.minutes", {{"min", minutes}});
  return texts.Get("daily.next.soon");
}

std::string MenuController::DailyStatusText(const platform::GameServices::DailyEntry& entry, const std::string& today,
                                            bool signedIn, const text::Catalogue& texts) {
  using State = platform::GameServices::DailyEntry::State;
  if (!signedIn) return texts.Get("daily.status.signIn");
  bool isToday = entry.day == today;
  const std::string day = texts.Day(entry.day);
  switch (entry.state) {
  case State::None:
    return texts.Get("daily.status.offline");
  case State::Fetching:
    return texts.Get("daily.status.fetching");
  case State::Ranked:
    return isToday ? texts.Get("daily.status.notPlayed") : texts.Get("daily.status.notPlayedOn", {{"day", day}});
  case State::Practice:
    if (entry.waitingToSend) return texts.Get("daily.status.toSend");
    if (entry.rank > 0)
      return isToday ? texts.Get("daily.status.rankToday", {{"rank", entry.rank}})
                     : texts.Get("daily.status.rankOn", {{"rank", entry.rank}, {"day", day}});
    if (!entry.why.empty()) return texts.Get("daily.status.notRanked", {{"why", texts.Get(entry.why)}});
    return isToday ? texts.Get("daily.status.played") : texts.Get("daily.status.playedOn", {{"day", day}});
  }
  return {};
}

void MenuController::UpdateDaily(bool lookAtServices) {
  PlayServiceController& services = PlayServiceController::GetInstance();
  std::int64_t utcNow = engine().platform.clock->UtcNowTicks();
  std::string today = online::Leaderboards::DateText(utcNow);
  if (today != dailyDay_) {
    // A new day (or the menu's first frame): its game is asked for while a server answers.
    dailyDay_ = today;
    services.RefreshDaily();
    lookAtServices = true;
  }
  if (lookAtServices) {
    dailyLook_ = DailyLookFrames;
    daily_ = services.Daily();
  }
  using State = platform::GameServices::DailyEntry::State;
  const text::Catalogue& texts = engine().Texts();
  if (dailyLabel) dailyLabel->text = texts.Get(daily_.state == State::Practice ? "daily.practice" : "daily.title");
  if (dailyStatus)
    dailyStatus->text = services.OffersDaily() ? DailyStatusText(daily_, today, services.IsCredential(), texts)
                                               : texts.Get(NoDailyText);
  if (dailyNext) dailyNext->text = services.OffersDaily() ? NextDailyText(utcNow, texts) : std::string();
  if (dailyAfterSignIn_ > 0 && --dailyAfterSignIn_ > 0 && lookAtServices && daily_.state != State::Fetching) {
    // The entry pressed before the sign-in: the day's game is here (or none came, which its line says).
    dailyAfterSignIn_ = 0;
    if (daily_.state != State::None) BtnDaily();
  }
}

void MenuController::BtnDaily() {
  if (askingContinue || dailyBusy_ || startingGame_) return;
  PlayServiceController& services = PlayServiceController::GetInstance();
  if (!services.OffersDaily()) {
    // No sign-in or connection brings one: the game's own services on the device keep no daily game.
    scenes::OpenMessage(engine(), "daily.title", "daily.noServer", "common.ok", true, nullptr);
    return;
  }
  if (!services.IsCredential()) {
    // The daily game is the server's: asked first, then signed in, it starts once the day's game is here.
    engine::Ref<MenuController> self(this);
    services.SignIn(DailySignInText, [self](bool signedIn) {
      if (!self || !signedIn) return;
      PlayServiceController::GetInstance().RefreshDaily();
      self->dailyAfterSignIn_ = AfterSignInFrames;
      self->UpdateDaily(true);
    });
    return;
  }
  UpdateDaily(true);
  using State = platform::GameServices::DailyEntry::State;
  // A game cut short is asked about first, as on the play button's way: continued, it is the game that starts
  // (the day's attempt waits); declined, it goes out as far as it went and the daily game follows.
  if ((daily_.state == State::Ranked || daily_.state == State::Practice) && savedGameLevel && savedGameLevel() >= 0) {
    AskAboutKeptGame([this] { BtnDaily(); });
    return;
  }
  switch (daily_.state) {
  case State::None:
    services.RefreshDaily(); // perhaps a server answers now; the line under the entry says how it goes
    UpdateDaily(true);
    return;
  case State::Fetching:
    return;
  case State::Ranked: {
    // One try ranks: said before it starts, so that it is never spent by accident.
    dailyBusy_ = true;
    engine::Ref<MenuController> self(this);
    scenes::OpenYesNo(engine(), RankedTryTitle, RankedTryText, [self](bool start) {
      if (!self) return;
      self->dailyBusy_ = false;
      if (start) self->StartDailyAttempt();
    }).SetAnswers("daily.rankedTry.start", "daily.rankedTry.notNow");
    return;
  }
  case State::Practice: {
    dailyBusy_ = true;
    engine::Ref<MenuController> self(this);
    scenes::OpenYesNo(engine(), "daily.practice", "daily.practice.ask", [self](bool isYes) {
      if (!self) return;
      self->dailyBusy_ = false;
      if (isYes) self->StartDailyAttempt();
    });
    return;
  }
  }
}

void MenuController::StartDailyAttempt() {
  dailyBusy_ = true;
  engine::Ref<MenuController> self(this);
  PlayServiceController::GetInstance().StartDaily(
      replay::DocumentsHash(DataManager::GetInstance().documentTexts),
      [self](std::optional<platform::GameServices::DailyStart> start, std::string error) {
        if (!self) return;
        self->dailyBusy_ = false;
        self->UpdateDaily(true);
        if (!start) {
          self->engine().platform.log->Info("Menu: no daily game, " + error);
          bool unreachable = error == platform::GameServices::NoServer;
          scenes::OpenMessage(self->engine(), "daily.title",
                              unreachable ? "daily.practice.offline" : "daily.unavailable", "common.ok", true, nullptr);
          return;
        }
        if (self->startDailyGame) self->startDailyGame(start->game.ticket, start->game.seed, start->ranked);
        self->engine().OpenScene("GamePlay");
      });
}

void MenuController::BtnDailyBoard() {
  if (!startingGame_) PlayServiceController::GetInstance().ShowDailyBoard();
}

} // namespace pondle
