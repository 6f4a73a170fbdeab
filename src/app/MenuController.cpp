#include "app/MenuController.h"
#include "data/DataManager.h"
#include "engine/GameObject.h"
#include "engine/Ref.h"
#include "platform/Clock.h"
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
}

void MenuController::Update() {
  if (!isData) {
    // The record may arrive from the cloud after the menu opened.
    UpdateTime();
    return;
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
    if (rewardTime) rewardTime->text = "Active";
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

std::string MenuController::RewardLabel(int totalSeconds) {
  if (totalSeconds <= 0) return "Redeem";
  auto two = [](int v) { return (v < 10 ? "0" : "") + std::to_string(v); };
  int hours = totalSeconds / 3600;
  std::string h = (totalSeconds <= 35999 ? "0" : "") + std::to_string(hours);
  return h + ":" + two((totalSeconds / 60) % 60) + "\n" + two(totalSeconds % 60);
}

void MenuController::UpdateRewardTime(int totalSeconds) {
  if (rewardTime) rewardTime->text = RewardLabel(totalSeconds);
}

void MenuController::BtnRedeem() {
  if (!PlayServiceController::GetInstance().CheckCredential(nullptr)) return;
  if (!Redeemable) return;
  Redeemable = false;
  engine().StartSequence(*this, RedeemGift());
}

engine::Sequence MenuController::RedeemGift() {
  DataManager& data = DataManager::GetInstance();
  extraStep = data.RedeemStep(*engine().platform.random, engine().platform.log);
  if (redeemMessage) {
    auto& dialog = engine().Instantiate(redeemMessage);
    if (auto* pop = dialog.GetComponent<GiftPopController>()) pop->SetUp(extraStep, [this] { OnRedeemed(); });
  }
  // Stamped and stored before the player claims: leaving now loses this gift rather than repeating it.
  if (data.gameData) {
    data.gameData->lastReward = engine().platform.clock->NowTicks();
    PlayServiceController::GetInstance().SaveData();
  } else {
    engine().platform.log->Error("Menu: the saved record went away before the gift could be stamped");
  }
  totalSecond = 0;
  UpdateRewardTime(FourHours);
  if (gift) gift->Play("empty");
  co_await engine::WaitFrame();
}

void MenuController::OnRedeemed() {
  DataManager::GetInstance().extraStep = extraStep;
  isRedeemed = true;
  extraStep = 0;
  if (isRedeemed) {
    isRedeemed = false;
    StartGame();
  }
}

void MenuController::StartGame() {
  if (PlayServiceController::GetInstance().IsCredential()) {
    engine().OpenScene("GamePlay");
    return;
  }
  if (loader) loader->SetActive(true);
  engine().StartSequence(*this, RequestLogin());
}

engine::Sequence MenuController::RequestLogin() {
  if (requester) {
    auto& dialog = engine().Instantiate(requester);
    if (auto* question = dialog.GetComponent<YesNoController>())
      question->SetUp("Notice", "Require login Game Service to save your game record!",
                      [this](bool isYes) { YesNoListener(isYes); });
  }
  co_await engine::WaitFrame();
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

void MenuController::BtnSetting() {
  if (IsSetting) return;
  IsSetting = true;
  engine().StartSequence(*this, CallSetting());
}

engine::Sequence MenuController::CallSetting() {
  if (setting) {
    auto& panel = engine().Instantiate(setting);
    if (auto* settings = panel.GetComponent<SettingController>()) {
      settings->isMenu = true;
      settings->AddListener([this] { CloseSetting(); });
    }
  }
  co_await engine::WaitFrame();
}

void MenuController::CloseSetting() { IsSetting = false; }

void MenuController::ShowLeaderBoard() { PlayServiceController::GetInstance().ShowLeaderBoard(); }

} // namespace pondle
