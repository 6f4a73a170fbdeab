// The menu's daily game on a device with no server answering: the day's game kept on the device plays as it
// was issued, the countdown follows the clock across midnight UTC, and a past day's game goes once its
// board has closed. And what the leaderboard screen's note makes of the server's answer to a game.
#include "PondleVersion.h"
#include "app/MenuController.h"
#include "data/DataManager.h"
#include "headless/Simulator.h"
#include "online/ServerGameServices.h"
#include "online/UtcTime.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "services/TempDir.h"
#include "text/Languages.h"
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using namespace pondle;
using nlohmann::json;
using online::ServerGameServices;

namespace {

std::string Text(headless::Simulator& sim, const std::string& name) {
  json ui = sim.State()["ui"];
  return ui.contains(name) && ui[name]["visible"].get<bool>() ? ui[name].value("text", std::string())
                                                              : std::string("(hidden)");
}

// A phone whose store is `dir`/phone, at `now` (UTC), with no server answering.
headless::SimOptions Offline(const std::string& dir, const std::string& now) {
  headless::SimOptions options;
  options.services = "http://127.0.0.1:9"; // nothing answers there
  options.faults = {"net-down"};
  options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
  options.dataDir = dir + "/phone";
  options.scene = "Menu";
  options.now = *online::UtcTicksOf(now);
  return options;
}

void Press(headless::Simulator& sim, const std::string& control) {
  json reply = sim.Handle({{"cmd", "press"}, {"button", control}});
  EXPECT_EQ(reply["pressed"], control) << reply.dump();
  sim.Step(2);
}

TEST(DailyGameOffline, AKeptGamePlaysAsIssuedTheCountdownCrossesMidnightAndAClosedDayIsDropped) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path + "/phone/online");
  const std::string kept = dir.path + "/phone/online/daily";
  std::ofstream(kept) << json{{"day", "2026-12-26"},      {"closes", "2026-12-28T00:00:00Z"},
                              {"ticket", "dailyTicket1"}, {"seed", 4242},
                              {"documents", ""},          {"played", false}}
                             .dump();
  headless::Simulator sim(Offline(dir.path, "2026-12-26T23:59:00Z"));
  PlayServiceController::GetInstance().CheckCredential(nullptr);
  sim.Step(MenuController::DailyLookFrames + 5);
  ASSERT_EQ(sim.State()["services"]["signedIn"], true);
  EXPECT_EQ(sim.State()["menu"]["daily"]["state"], "ranked");
  EXPECT_EQ(Text(sim, "MenuController.dailyStatus"), "Not played today");
  EXPECT_EQ(Text(sim, "MenuController.dailyNext"), "Next in 1 min");

  // past midnight UTC: the next day's game is 24 hours off, and the kept one, whose board is still open, plays
  sim.Handle({{"cmd", "clock"}, {"advance", 90}});
  sim.Step(MenuController::DailyLookFrames);
  EXPECT_EQ(Text(sim, "MenuController.dailyNext"), "Next in 23 h 59 min");
  EXPECT_EQ(Text(sim, "MenuController.dailyStatus"), "Not played: the game of 26 Dec 2026");
  // A gift held meanwhile waits for the next game: the day's game starts with the starting steps alone.
  DataManager& data = DataManager::GetInstance();
  ASSERT_TRUE(data.gameData);
  data.gameData->gift = data.extraStep = 30;
  Press(sim, "MenuController.daily");
  Press(sim, "YesNoController.yes"); // "Start" its one ranked try
  sim.Step(5);
  ASSERT_EQ(sim.State()["scene"], "GamePlay");
  json game = json::parse(replay::WriteReplay(sim.GetApp().Recorder().Current()));
  EXPECT_EQ(game["ticket"], "dailyTicket1");
  EXPECT_EQ(game["seed"], 4242);
  EXPECT_EQ(game["budget"], data.config.initial_step);
  EXPECT_EQ(sim.State()["game"]["myStep"], data.config.initial_step);
  EXPECT_EQ(data.gameData->gift, 30);
  for (const char* control : {"GameManager.settings", "SettingController.quit", "YesNoController.yes"}) {
    sim.Handle({{"cmd", "press"}, {"button", control}});
    sim.Step(10);
  }
  ASSERT_EQ(sim.State()["scene"], "Menu");
  sim.Step(MenuController::DailyLookFrames);
  EXPECT_EQ(Text(sim, "MenuController.dailyLabel"), "Practice");
  EXPECT_EQ(Text(sim, "MenuController.dailyStatus"), "Played: still to be sent");
  EXPECT_EQ(sim.State()["services"]["online"]["pendingRuns"], 1);

  // once the day's board has closed, the kept game goes; with no server there is none to be had
  sim.Handle({{"cmd", "clock"}, {"advance", 24 * 3600}});
  sim.Step(2 * MenuController::DailyLookFrames); // the new day's game is asked for, and no answer comes
  EXPECT_EQ(sim.State()["menu"]["daily"]["state"], "none");
  EXPECT_EQ(Text(sim, "MenuController.dailyLabel"), "Daily game");
  EXPECT_EQ(Text(sim, "MenuController.dailyStatus"), "Needs a connection");
  EXPECT_FALSE(std::filesystem::exists(kept));
  EXPECT_EQ(sim.State()["services"]["online"]["pendingRuns"], 1); // its run still waits to be sent
}

// "Daily game" with a game cut short on offer asks about it first, as Play does: continued, it is the game that
// starts and the day's attempt waits; declined, it goes out as far as it went and the daily game starts.
TEST(DailyGameOffline, TheDailyEntryAsksAboutAGameCutShortFirst) {
  for (bool continueIt : {true, false}) {
    SCOPED_TRACE(continueIt ? "continued" : "declined");
    test::TempDir dir;
    std::filesystem::create_directories(dir.path + "/phone/online");
    std::ofstream(dir.path + "/phone/online/daily") << json{
        {"day", "2026-12-26"},      {"closes", "2026-12-28T00:00:00Z"},
        {"ticket", "dailyTicket1"}, {"seed", 4242},
        {"documents", ""},          {"played", false}}.dump();
    std::uint32_t cutSeed = 0;
    {
      headless::Simulator sim(Offline(dir.path, "2026-12-26T12:00:00Z"));
      PlayServiceController::GetInstance().CheckCredential(nullptr);
      sim.Step(5);
      sim.GetApp().GetEngine().OpenScene("GamePlay");
      sim.Step(200);
      cutSeed = sim.GetApp().Recorder().Current().seed;
    } // closed in the middle of the game
    headless::Simulator sim(Offline(dir.path, "2026-12-26T12:05:00Z"));
    ASSERT_TRUE(sim.GetApp().HasSavedGame());
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    sim.Step(MenuController::DailyLookFrames + 5);
    Press(sim, "MenuController.daily");
    EXPECT_EQ(Text(sim, "YesNoController.descLabel"), "Continue level 1?");
    EXPECT_EQ(sim.State()["scene"], "Menu");
    EXPECT_TRUE(sim.GetApp().HasSavedGame()); // nothing dropped before the answer
    Press(sim, continueIt ? "YesNoController.yes" : "YesNoController.no");
    if (!continueIt) {
      EXPECT_EQ(Text(sim, "YesNoController.titleLabel"), text::English().Get(MenuController::RankedTryTitle));
      Press(sim, "YesNoController.yes"); // "Start" the day's ranked try
    }
    sim.Step(5);
    ASSERT_EQ(sim.State()["scene"], "GamePlay");
    json game = json::parse(replay::WriteReplay(sim.GetApp().Recorder().Current()));
    EXPECT_EQ(game["seed"], continueIt ? cutSeed : 4242u);
    EXPECT_EQ(game.value("ticket", std::string()), continueIt ? "" : "dailyTicket1");
    // declined, the game cut short waits to be sent as far as it went
    EXPECT_EQ(sim.State()["services"]["online"]["pendingRuns"], continueIt ? 0 : 1);
    EXPECT_EQ(sim.State()["services"]["online"]["daily"]["played"], !continueIt);
  }
}

TEST(DailyGameOffline, AKeptGameThatDoesNotReadIsDroppedWithAnErrorLine) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path + "/phone/online");
  for (const char* broken :
       {R"({"day":"2026-12-26","closes":"soon","ticket":"t","seed":1})",
        R"({"day":"2026-12-26","closes":"2026-12-28T00:00:00Z","ticket":"a b","seed":1})",
        R"({"day":"2026-12-26","closes":"2026-12-28T00:00:00Z","ticket":"t","seed":-4})", "[1,2]", "not json"}) {
    std::ofstream(dir.path + "/phone/online/daily") << broken;
    headless::Simulator sim(Offline(dir.path, "2026-12-26T12:00:00Z"));
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    sim.Step(MenuController::DailyLookFrames + 5);
    json state = sim.State();
    EXPECT_EQ(state["menu"]["daily"]["state"], "none") << broken;
    auto errors = [](const json& log) {
      int n = 0;
      for (const json& line : log)
        n += line["level"] == "error" && line["text"].get<std::string>().find("daily") != std::string::npos;
      return n;
    };
    EXPECT_EQ(errors(state["log"]), 1) << broken << state["log"].dump();
    Press(sim, "MenuController.daily");
    sim.Step(3 * MenuController::DailyLookFrames);
    state = sim.State();
    EXPECT_EQ(state["scene"], "Menu") << broken;
    EXPECT_EQ(errors(state["log"]), 0) << "said once, not at every look: " << state["log"].dump();
  }
}

// The game's own services on the device (no server at all): the entry says the daily game is the server's,
// and a press tells why rather than asking to sign in or for a connection.
TEST(DailyGameWithoutAServer, TheEntrySaysItNeedsTheServerBeforeAndAfterASignIn) {
  test::TempDir dir;
  headless::SimOptions options;
  options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
  options.dataDir = dir.path + "/phone";
  options.scene = "Menu";
  options.now = *online::UtcTicksOf("2026-12-26T12:00:00Z");
  headless::Simulator sim(options);
  sim.Step(MenuController::DailyLookFrames + 5);
  EXPECT_EQ(Text(sim, "MenuController.dailyStatus"), text::English().Get(MenuController::NoDailyText));
  EXPECT_EQ(Text(sim, "MenuController.dailyNext"), "");
  Press(sim, "MenuController.daily");
  sim.Step(5);
  EXPECT_EQ(Text(sim, "MessageController.titleLabel"), "Daily game");
  EXPECT_EQ(Text(sim, "YesNoController.titleLabel"), "(hidden)"); // no sign-in question
  EXPECT_EQ(sim.State()["scene"], "Menu");
  Press(sim, "MessageController.button");
  PlayServiceController::GetInstance().CheckCredential(nullptr);
  sim.Step(MenuController::DailyLookFrames + 5);
  ASSERT_EQ(sim.State()["services"]["signedIn"], true);
  EXPECT_EQ(Text(sim, "MenuController.dailyStatus"), text::English().Get(MenuController::NoDailyText));
}

TEST(DailyGameNote, TheLineUnderTheBoardsSaysWhatWasRankedAndWhyNot) {
  struct Case {
    json answer;
    std::string note;
  };
  const Case cases[] = {
      {{{"ranked", true}, {"rankedScore", 1200}, {"rankedLevel", 4}, {"score", 1300}},
       "Last game ranked: score 1,200, level 4"},
      {{{"ranked", true}, {"rankedScore", 900}, {"rankedLevel", 3}, {"daily", {{"day", "2026-12-26"}, {"rank", 7}}}},
       "Last game ranked: score 900, level 3, daily #7"},
      {{{"ranked", false}, {"why", "a practice game: the day's ranked attempt was the first"}},
       "Last game: not ranked (a practice game)"},
      {{{"ranked", false}, {"why", "the daily board of 2026-12-25 has closed"}},
       "Last game: not ranked (the daily board had closed)"},
      {{{"ranked", false}, {"why", "sent more than 7 days after its ticket was issued"}},
       "Last game: not ranked (sent too late)"},
      {{{"ranked", false}, {"why", "its ticket was voided: newer tickets were taken"}},
       "Last game: not ranked (its game was replaced by newer ones)"},
      // a reason not known here reads as far as its first clause, plain and short
      {{{"ranked", false}, {"why", "a reason\x01 from a newer server, much longer than a line can hold: details"}},
       "Last game: not ranked (a reason from a newer server, much)"},
      {{{"ranked", false}}, "Last game: not ranked"},
      {{{"ranked", "yes"}}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(text::English().Get(ServerGameServices::LastRunNote(c.answer)), c.note) << c.answer.dump();
}

} // namespace

// The day's ranked try is never spent by accident: the entry says so before it starts, "Not now" keeps it;
// the game marks itself while it runs, and leaving it says it is ranked as it stands. A game that is not the
// daily one says nothing of the kind.
TEST(DailyGameOffline, TheRankedTryIsSaidBeforeItStartsMarkedWhileItRunsAndLeavingSaysItRanks) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path + "/phone/online");
  std::ofstream(dir.path + "/phone/online/daily") << json{
      {"day", "2026-12-26"},      {"closes", "2026-12-28T00:00:00Z"},
      {"ticket", "dailyTicket1"}, {"seed", 4242},
      {"documents", ""},          {"played", false}}.dump();
  headless::Simulator sim(Offline(dir.path, "2026-12-26T12:00:00Z"));
  PlayServiceController::GetInstance().CheckCredential(nullptr);
  sim.Step(MenuController::DailyLookFrames + 5);
  Press(sim, "MenuController.daily");
  EXPECT_EQ(Text(sim, "YesNoController.titleLabel"), text::English().Get(MenuController::RankedTryTitle));
  EXPECT_EQ(Text(sim, "YesNoController.descLabel"), text::English().Get(MenuController::RankedTryText));
  EXPECT_EQ(Text(sim, "YesNoController.yes"), "Start");
  EXPECT_EQ(Text(sim, "YesNoController.no"), "Not now");
  Press(sim, "YesNoController.no");
  sim.Step(MenuController::DailyLookFrames);
  EXPECT_EQ(sim.State()["scene"], "Menu");
  EXPECT_EQ(sim.State()["menu"]["daily"]["state"], "ranked") << "Not now keeps the try";

  Press(sim, "MenuController.daily");
  Press(sim, "YesNoController.yes");
  sim.Step(5);
  ASSERT_EQ(sim.State()["scene"], "GamePlay");
  EXPECT_EQ(Text(sim, "GameManager.dailyMark"), "TODAY'S GAME · RANKED TRY");
  for (const char* control : {"GameManager.settings", "SettingController.quit"}) Press(sim, control);
  EXPECT_EQ(Text(sim, "YesNoController.titleLabel"), "Leave today's game?");
  EXPECT_EQ(Text(sim, "YesNoController.descLabel"),
            "Today's ranked game ends here and is ranked as it stands: score 0.\nToday's ranked try is then used.");
  Press(sim, "YesNoController.no");
  Press(sim, "SettingController.done");
  Press(sim, "GameManager.quit"); // the corner's leave control asks the same
  EXPECT_EQ(Text(sim, "YesNoController.titleLabel"), "Leave today's game?");
  Press(sim, "YesNoController.yes");
  sim.Step(10);
  ASSERT_EQ(sim.State()["scene"], "Menu");

  // a game from the play button is no daily one: no mark, and leaving says what becomes of it
  Press(sim, "MenuController.play");
  sim.Step(5);
  ASSERT_EQ(sim.State()["scene"], "GamePlay");
  EXPECT_EQ(Text(sim, "GameManager.dailyMark"), "(hidden)");
  Press(sim, "GameManager.quit");
  EXPECT_EQ(Text(sim, "YesNoController.titleLabel"), "Leave this game?");
  EXPECT_EQ(Text(sim, "YesNoController.descLabel"),
            "This game ends here and goes on the boards as it stands: score 0.");
}
