// The player's language on a device: the device's own first, then the one chosen in the menu's settings, kept
// across launches, the menu reading in it at once.
#include "startup/SimDriver.h"
#include "text/Languages.h"
#include <algorithm>
#include <gtest/gtest.h>

using namespace pondle;
using namespace pondle::fixtures;

TEST(LanguageChoice, TheSettingsButtonGoesRoundTheLanguagesAndTheChoiceOutlivesTheDevicesOwn) {
  TempDir data;
  const auto& languages = text::BuiltinLanguages();
  ASSERT_GE(languages.size(), 6u);
  {
    headless::SimOptions options = SimDriver::Options(SourceDir() + "/content", data.Path());
    options.languages = {"ja-JP", "en"};
    SimDriver d(options);
    ASSERT_TRUE(d.WaitScene("Menu"));
    d.Step(2);
    EXPECT_EQ(d.last["language"]["tag"], "ja");
    EXPECT_EQ(d.Ui("MenuController.dailyLabel")["text"], "今日のゲーム");
    ASSERT_TRUE(d.Press("MenuController.settings"));
    d.Step(2);
    EXPECT_EQ(d.Ui("SettingController.language")["text"], "言語：日本語");
    // each press: the next language, the menu built again in it with its settings panel open
    std::size_t at = std::find(languages.begin(), languages.end(), text::FindLanguage("ja")) - languages.begin();
    for (std::size_t press = 1; press <= languages.size(); ++press) {
      const text::Catalogue& next = *languages[(at + press) % languages.size()];
      SCOPED_TRACE(next.Tag());
      ASSERT_TRUE(d.Press("SettingController.language"));
      ASSERT_TRUE(d.StepUntil([](const nlohmann::json& s) { return s["scene"] == "Menu"; }, 10));
      ASSERT_TRUE(d.StepUntil(
          [](const nlohmann::json& s) {
            return s["ui"].contains("SettingController.language") && s["ui"]["SettingController.language"]["visible"];
          },
          30));
      EXPECT_EQ(d.last["language"]["tag"], next.Tag());
      EXPECT_EQ(d.Ui("SettingController.language")["text"], next.Get("settings.language", {{"name", next.Name()}}));
      EXPECT_EQ(d.Ui("MenuController.dailyLabel")["text"], next.Get("daily.title"));
    }
    // one more: German, which the next launch keeps though the device still prefers Japanese
    while (d.last["language"]["tag"] != "de") {
      ASSERT_TRUE(d.Press("SettingController.language"));
      ASSERT_TRUE(
          d.StepUntil([](const nlohmann::json& s) { return s["ui"].contains("SettingController.language"); }, 30));
    }
  }
  headless::SimOptions options = SimDriver::Options(SourceDir() + "/content", data.Path());
  options.languages = {"ja-JP", "en"};
  SimDriver d(options);
  ASSERT_TRUE(d.WaitScene("Menu"));
  d.Step(2);
  EXPECT_EQ(d.last["language"]["tag"], "de");
  EXPECT_EQ(d.Ui("MenuController.dailyLabel")["text"], "Tagesspiel");
}
