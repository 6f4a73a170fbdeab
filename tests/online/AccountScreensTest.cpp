// The account's screens in the headless game against a real pondle-server: the settings panel's code for
// another phone and the player's name, and the sign-in question's "I have a code" on the new phone, which
// brings the player's saved record, name and board place along.
#include "data/DataManager.h"
#include "headless/Simulator.h"
#include "online/ServerProcess.h"
#include "online/StepOnline.h"
#include "services/PlayServiceController.h"
#include "services/TempDir.h"
#include "text/Languages.h"
#include "ui/MoveAccountController.h"
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <regex>

using namespace pondle;
using nlohmann::json;

namespace {

class AccountScreens : public ::testing::Test {
protected:
  void SetUp() override {
    if (test::ServerProcess::Binary().empty()) GTEST_SKIP() << "this build has no pondle-server";
    server = std::make_unique<test::ServerProcess>(dir.path + "/server.sqlite");
    ASSERT_TRUE(server->Start()) << server->Log();
  }
  void TearDown() override { DataManager::GetInstance().gameData.reset(); }

  std::unique_ptr<headless::Simulator> Launch(const std::string& device, bool withServer = true) {
    headless::SimOptions options;
    if (withServer) options.services = server->Url();
    options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
    options.dataDir = dir.path + "/" + device;
    options.scene = "Menu";
    return std::make_unique<headless::Simulator>(options);
  }

  // Steps until `done` holds of the snapshot; false after `frames` frames (test::StepOnline).
  static bool StepUntil(headless::Simulator& sim, const std::function<bool(const json&)>& done, int frames = 600) {
    return test::StepOnline(sim, done, frames);
  }
  static std::string Text(const json& s, const std::string& name) {
    return s["ui"].contains(name) && s["ui"][name]["visible"].get<bool>() ? s["ui"][name]["text"].get<std::string>()
                                                                          : std::string("(hidden)");
  }
  static void Press(headless::Simulator& sim, const std::string& control) {
    json reply = sim.Handle({{"cmd", "press"}, {"button", control}});
    ASSERT_EQ(reply["pressed"], control) << reply.dump();
    sim.Step(2);
  }
  static void Type(headless::Simulator& sim, const std::string& text, const std::string& key = "Enter") {
    json reply = sim.Handle({{"cmd", "type"}, {"text", text}, {"clear", true}, {"key", key}});
    ASSERT_TRUE(reply.contains("typed")) << reply.dump();
    sim.Step(1);
  }
  // Waits for `label` to leave `busy` (an answer from the server), giving its text.
  static std::string Answer(headless::Simulator& sim, const std::string& label, const std::string& busy) {
    StepUntil(sim, [&](const json& s) { return Text(s, label) != busy; });
    return Text(sim.State(), label);
  }
  static void SignIn(headless::Simulator& sim) {
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    ASSERT_TRUE(StepUntil(sim, [](const json& s) {
      return s["services"]["signedIn"].get<bool>() && s["services"]["online"]["pendingSaves"] == 0 &&
             !s["services"]["save"].is_null();
    }));
  }
  // The code the settings panel shows, the panel closed again.
  static std::string CodeFromSettings(headless::Simulator& sim) {
    Press(sim, "MenuController.settings");
    Press(sim, "SettingController.move");
    std::string code = Answer(sim, "MoveAccountController.codeLabel", "...");
    Press(sim, "MoveAccountController.close");
    Press(sim, "SettingController.done");
    return code;
  }

  test::TempDir dir;
  std::unique_ptr<test::ServerProcess> server;
};

TEST_F(AccountScreens, TheSettingsPanelShowsACodeWithItsExpiryOrSaysWhyThereIsNone) {
  auto phone = Launch("phone");
  SignIn(*phone);
  Press(*phone, "MenuController.settings");
  json s = phone->State();
  // the panel keeps its buttons, and nothing of it overlaps
  std::vector<std::string> buttons = {"SettingController.music",   "SettingController.sound", "SettingController.guide",
                                      "SettingController.credits", "SettingController.move",  "SettingController.name",
                                      "SettingController.quit",    "SettingController.done"};
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    ASSERT_TRUE(s["ui"][buttons[i]]["visible"].get<bool>()) << buttons[i];
    auto a = s["ui"][buttons[i]]["rect"];
    for (std::size_t j = i + 1; j < buttons.size(); ++j) {
      auto b = s["ui"][buttons[j]]["rect"];
      bool apart = a[0].get<float>() + a[2].get<float>() <= b[0].get<float>() ||
                   b[0].get<float>() + b[2].get<float>() <= a[0].get<float>() ||
                   a[1].get<float>() + a[3].get<float>() <= b[1].get<float>() ||
                   b[1].get<float>() + b[3].get<float>() <= a[1].get<float>();
      EXPECT_TRUE(apart) << buttons[i] << " overlaps " << buttons[j];
    }
  }
  Press(*phone, "SettingController.move");
  std::string code = Answer(*phone, "MoveAccountController.codeLabel", "...");
  EXPECT_TRUE(std::regex_match(code, std::regex("[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}-[0-9A-Z]{4}"))) << code;
  // the simulator's clock is not the real time, so the expiry is the server's own UTC time
  EXPECT_TRUE(std::regex_match(Text(phone->State(), "MoveAccountController.expiryLabel"),
                               std::regex("Valid until \\d{1,2} [A-Z][a-z]{2} \\d{4}, \\d\\d:\\d\\d UTC")));
  EXPECT_EQ(Text(phone->State(), "MoveAccountController.descLabel"), text::English().Get(MoveAccountController::HowTo));
  // offline: the panel says so, and asking again once the network is back gives a new code
  phone->Handle({{"cmd", "fault"}, {"name", "net-down"}});
  Press(*phone, "MoveAccountController.again");
  EXPECT_EQ(Answer(*phone, "MoveAccountController.descLabel", text::English().Get(MoveAccountController::Asking)),
            "No code: Could not reach the server. Check your connection and try again.");
  EXPECT_EQ(Text(phone->State(), "MoveAccountController.codeLabel"), "");
  EXPECT_EQ(Text(phone->State(), "MoveAccountController.again"), "Try again");
  phone->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
  Press(*phone, "MoveAccountController.again");
  std::string second = Answer(*phone, "MoveAccountController.codeLabel", "...");
  EXPECT_NE(second, code);
  EXPECT_EQ(second.size(), 19u);
}

TEST_F(AccountScreens, ThePlayerTypesANameAndHearsWhatCameOfIt) {
  auto other = Launch("tablet");
  SignIn(*other);
  bool named = false;
  PlayServiceController::GetInstance().ChooseName(
      "Lily Pad", [&](const std::string& stored, const std::string&) { named = stored == "Lily Pad"; });
  ASSERT_TRUE(StepUntil(*other, [&](const json&) { return named; }));
  other.reset();

  auto phone = Launch("phone");
  SignIn(*phone);
  std::string generated = phone->State()["services"]["online"]["name"];
  Press(*phone, "MenuController.settings");
  Press(*phone, "SettingController.name");
  json s = phone->State();
  EXPECT_EQ(Text(s, "NameController.currentLabel"), "Now: " + generated);
  ASSERT_FALSE(s["textField"].is_null());
  EXPECT_EQ(s["textField"]["name"], "NameController.field");
  EXPECT_EQ(s["textField"]["text"], generated);
  EXPECT_EQ(s["textField"]["maxCharacters"], 20);

  const std::string sending = "Sending...";
  struct Case {
    std::string typed, says;
  } cases[] = {
      {"lily pad", "That name is taken"},
      {"....", "That name cannot be used: needs a letter or a digit"},
      {"  Green   Heron ", "Saved. The boards show you as Green Heron."},
  };
  for (const auto& c : cases) {
    Type(*phone, c.typed);
    EXPECT_EQ(Answer(*phone, "NameController.statusLabel", sending), c.says) << c.typed;
  }
  s = phone->State();
  EXPECT_EQ(Text(s, "NameController.currentLabel"), "Now: Green Heron");
  EXPECT_EQ(s["services"]["online"]["name"], "Green Heron");
  // typed text is capped at the field's length (a stray byte and a control count as a keyboard's would), and
  // reaches the game as valid UTF-8 without controls whatever arrives
  phone->Handle({{"cmd", "type"}, {"text", std::string("Frog\xFF\x01") + std::string(40, 'x')}, {"clear", true}});
  phone->Step(1);
  EXPECT_EQ(phone->State()["textField"]["text"], "Frog\xEF\xBF\xBD" + std::string(14, 'x'));
  phone->Handle({{"cmd", "fault"}, {"name", "net-down"}});
  Type(*phone, "Heron Two");
  EXPECT_EQ(Answer(*phone, "NameController.statusLabel", sending),
            "Could not reach the server. Check your connection and try again.");
  // Escape closes the panel and its field
  phone->Handle({{"cmd", "type"}, {"key", "Escape"}});
  phone->Step(2);
  s = phone->State();
  EXPECT_TRUE(s["textField"].is_null());
  EXPECT_EQ(Text(s, "NameController.field"), "(hidden)");
  EXPECT_EQ(phone->Handle({{"cmd", "type"}, {"text", "x"}})["error"], "no text field is open");
}

TEST_F(AccountScreens, ACodeTypedOnAFreshPhoneBringsThePlayersRecordAndName) {
  auto phone = Launch("phone");
  SignIn(*phone);
  json before = phone->State();
  std::int64_t lastReward = before["data"]["gameData"]["lastReward"];
  json player = before["services"]["online"]["player"];
  std::string name = before["services"]["online"]["name"];
  std::string code = CodeFromSettings(*phone);
  phone.reset();
  DataManager::GetInstance().gameData.reset();

  // the new phone's clock is a day on: the claimed record's gift is due at once
  auto fresh = Launch("fresh");
  fresh->Handle({{"cmd", "clock"}, {"advance", 86400}});
  Press(*fresh, "MenuController.play");
  ASSERT_EQ(Text(fresh->State(), "YesNoController.other"), "I have a code");
  Press(*fresh, "YesNoController.other");
  json s = fresh->State();
  ASSERT_EQ(s["textField"]["name"], "ClaimCodeController.field");
  EXPECT_EQ(s["textField"]["kind"], "code");
  const std::string checking = "Checking the code...";
  Type(*fresh, "ZZZZ-ZZZZ-ZZZZ-ZZZZ");
  EXPECT_EQ(Answer(*fresh, "ClaimCodeController.statusLabel", checking),
            "That code is wrong, used or out of date. Check it and try again.");
  // back to the question, and again to the code
  Press(*fresh, "ClaimCodeController.back");
  Press(*fresh, "YesNoController.other");
  Type(*fresh, code);
  ASSERT_TRUE(StepUntil(*fresh, [](const json& n) {
    return Text(n, "MessageController.titleLabel") == "Welcome back";
  })) << Text(fresh->State(), "ClaimCodeController.statusLabel");
  s = fresh->State();
  EXPECT_EQ(Text(s, "MessageController.descLabel"),
            "This phone now plays as " + name + ", with your saved game and your places on the boards.");
  EXPECT_EQ(s["services"]["online"]["player"], player);
  EXPECT_TRUE(s["services"]["signedIn"].get<bool>());
  Press(*fresh, "MessageController.button");
  // the menu runs on the claimed player's record
  ASSERT_TRUE(StepUntil(*fresh, [](const json& n) { return n["menu"]["label"] == "Redeem"; }));
  EXPECT_EQ(fresh->State()["data"]["gameData"]["lastReward"], lastReward);
  // the used code is refused
  PlayServiceController::GetInstance().ClaimTransferCode(code, [](std::string) {});
  std::string again = "no answer";
  PlayServiceController::GetInstance().ClaimTransferCode(code, [&](std::string e) { again = e; });
  ASSERT_TRUE(StepUntil(*fresh, [&](const json&) { return again != "no answer"; }));
  EXPECT_EQ(again, platform::GameServices::UnknownCode);
}

// A device that played as another player claims a code: its record and a save it had under way are that
// other player's and never reach the claimed player's saved game; the claimed record is the one in memory.
TEST_F(AccountScreens, AClaimDropsTheLeftPlayersRecordAndSaveForTheClaimedOnes) {
  auto phone = Launch("phone");
  SignIn(*phone);
  std::int64_t lastReward = phone->State()["data"]["gameData"]["lastReward"];
  std::string code = CodeFromSettings(*phone);
  phone.reset();
  DataManager::GetInstance().gameData.reset();

  auto tablet = Launch("tablet");
  SignIn(*tablet);
  DataManager::GetInstance().gameData->lastReward = 42;
  PlayServiceController::GetInstance().SaveData();
  std::string error = "no answer";
  PlayServiceController::GetInstance().ClaimTransferCode(code, [&](std::string e) { error = e; });
  ASSERT_TRUE(StepUntil(*tablet, [&](const json& s) {
    return error.empty() && !s["data"]["gameData"].is_null() && s["services"]["online"]["pendingSaves"] == 0;
  })) << error;
  tablet->Step(120);
  EXPECT_EQ(tablet->State()["data"]["gameData"]["lastReward"], lastReward);
  tablet.reset();
  DataManager::GetInstance().gameData.reset();
  auto again = Launch("phone");
  SignIn(*again);
  ASSERT_TRUE(StepUntil(*again, [](const json& s) { return !s["data"]["gameData"].is_null(); }));
  EXPECT_EQ(again->State()["data"]["gameData"]["lastReward"], lastReward);
}

// Services that keep no account (the device-only model) offer none of it: the panel and the question keep
// their own buttons only.
TEST_F(AccountScreens, ServicesWithoutAnAccountHideItsButtons) {
  auto local = Launch("local", false);
  Press(*local, "MenuController.settings");
  json s = local->State();
  EXPECT_TRUE(s["ui"]["SettingController.done"]["visible"].get<bool>());
  EXPECT_FALSE(s["ui"].contains("SettingController.move"));
  EXPECT_FALSE(s["ui"].contains("SettingController.name"));
  Press(*local, "SettingController.done");
  Press(*local, "MenuController.play");
  s = local->State();
  EXPECT_TRUE(s["ui"]["YesNoController.yes"]["visible"].get<bool>());
  EXPECT_FALSE(s["ui"].contains("YesNoController.other"));
}

} // namespace
