// The headless game against a real pondle-server: sign-in by device key, the saved record on the server,
// and an outbox that keeps every commit through a network that fails, a lost answer and a restart.
#include "PondleVersion.h"
#include "app/App.h"
#include "app/MenuController.h"
#include "app/RunUploadHeaders.h"
#include "data/DataManager.h"
#include "headless/BoundedHttpGet.h"
#include "headless/HttplibTransport.h"
#include "headless/Simulator.h"
#include "online/Leaderboards.h"
#include "online/ServerGameServices.h"
#include "online/ServerProcess.h"
#include "online/StepOnline.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "services/TempDir.h"
#include "startup/SimProcess.h"
#include "text/Base64.h"
#include "text/Languages.h"
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <sstream>
#include <thread>

using namespace pondle;
using nlohmann::json;
using online::Leaderboards;

namespace {

class Online : public ::testing::Test {
protected:
  void SetUp() override {
    if (test::ServerProcess::Binary().empty()) GTEST_SKIP() << "this build has no pondle-server";
    server = std::make_unique<test::ServerProcess>(dir.path + "/server.sqlite");
    ASSERT_TRUE(server->Start()) << server->Log();
  }

  std::unique_ptr<headless::Simulator> Launch(const std::string& device, std::vector<std::string> faults = {},
                                              std::optional<std::int64_t> now = std::nullopt) {
    headless::SimOptions options;
    options.now = now;
    options.services = server->Url();
    options.content = std::string(PONDLE_SOURCE_DIR) + "/content";
    options.dataDir = dir.path + "/" + device;
    options.scene = "Menu";
    options.faults = std::move(faults);
    return std::make_unique<headless::Simulator>(options);
  }

  // Steps until `done` holds of the services' view; false after `frames` frames, not counting those in which
  // a finished game is queued on the server (test::StepOnline).
  static bool StepUntil(headless::Simulator& sim, const std::function<bool(const json&)>& done, int frames = 600) {
    return test::StepOnline(
        sim, [&](const json& s) { return done(s["services"]); }, frames);
  }

  static void SignIn(headless::Simulator& sim) {
    PlayServiceController::GetInstance().CheckCredential(nullptr);
    ASSERT_TRUE(StepUntil(sim, [](const json& v) { return v["signedIn"].get<bool>(); }));
  }

  static bool Settled(const json& v) {
    return v["online"]["pendingSaves"] == 0 && v["online"]["pendingRuns"] == 0 && !v["save"].is_null();
  }

  static void SaveLastReward(std::int64_t ticks) {
    DataManager::GetInstance().gameData = std::make_shared<GameData>(ticks);
    PlayServiceController::GetInstance().SaveData();
  }

  // What the server holds for the device's player, asked straight over HTTP with the device's key.
  json StoredSave(const std::string& device) {
    std::ifstream in(dir.path + "/" + device + "/online/device");
    std::stringstream key;
    key << in.rdbuf();
    httplib::Client client(server->Url());
    auto signIn = client.Post("/v1/players", json{{"device", key.str()}}.dump(), "application/json");
    if (!signIn || (signIn->status != 200 && signIn->status != 201)) return {{"error", "sign-in"}};
    std::string token = json::parse(signIn->body)["token"];
    auto got = client.Get("/v1/saves/tervik.pondle", {{"Authorization", "Bearer " + token}});
    if (!got) return {{"error", "no answer"}};
    if (got->status != 200) return {{"status", got->status}};
    json save = json::parse(got->body);
    std::vector<std::uint8_t> bytes;
    text::DecodeBase64(save["bytes"].get<std::string>(), bytes);
    save["text"] = std::string(bytes.begin(), bytes.end());
    return save;
  }

  // A short game the player leaves from the settings panel, as its replay shows it; its replay as it stood.
  static json PlayAGame(headless::Simulator& sim, int ticks = 100) {
    sim.GetApp().GetEngine().OpenScene("GamePlay");
    sim.Step(ticks);
    LeaveTheGame(sim);
    return json::parse(replay::WriteReplay(sim.GetApp().Recorder().Current()));
  }
  static void LeaveTheGame(headless::Simulator& sim) {
    for (const char* control : {"GameManager.settings", "SettingController.quit", "YesNoController.yes"}) {
      json reply = sim.Handle({{"cmd", "press"}, {"button", control}});
      if (std::string(control) != "YesNoController.yes") {
        EXPECT_EQ(reply["pressed"], control) << reply.dump();
      }
      sim.Step(10);
    }
    EXPECT_EQ(sim.State()["scene"], "Menu");
  }

  // Plays the game just opened to its game-over board: loops that catch nothing spend the steps. `send` hands
  // one command to the game (this process's simulator, or pondle-sim as a child); the snapshot at the board.
  static json PlayToGameOver(const std::function<json(const json&)>& send) {
    send({{"cmd", "step"}, {"frames", 5}});
    send({{"cmd", "press"}, {"button", "TutorialController.close"}}); // when it shows
    send({{"cmd", "step"}, {"frames", 1}});
    send({{"cmd", "press"}, {"button", "GameManager.goalCard"}});
    send({{"cmd", "step"}, {"frames", 30}});
    json s = send({{"cmd", "state"}});
    const std::vector<std::pair<int, int>> six{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {0, 0}};
    const std::vector<std::pair<int, int>> four{{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    for (int loop = 0; loop < 60 && !AtGameOver(s); ++loop) {
      // A line needs fewer dots than the steps left, and 3 steps or fewer end the game: never leave 4.
      int steps = s["game"]["myStep"];
      bool small = (steps > 4 && steps - 4 <= 3) || (steps - 6 == 4) || steps <= 6;
      for (auto [gx, gy] : small ? four : six)
        for (const json& d : s["board"]["dots"])
          if (d["gridX"] == gx && d["gridY"] == gy) {
            send({{"cmd", "pointer"}, {"x", d["x"]}, {"y", d["y"]}, {"down", true}, {"space", "world"}});
            send({{"cmd", "step"}, {"frames", 2}});
          }
      send({{"cmd", "pointer"}, {"x", 0}, {"y", 0}, {"down", false}, {"space", "world"}});
      send({{"cmd", "step"}, {"frames", 20}});
      s = send({{"cmd", "state"}});
    }
    EXPECT_TRUE(AtGameOver(s)) << "no game over after 60 empty loops: " << s["game"].dump().substr(0, 200);
    return s;
  }
  static bool AtGameOver(const json& s) {
    return s.is_object() && s["ui"].contains("GameManager.gameOverBoard") &&
           s["ui"]["GameManager.gameOverBoard"].value("visible", false);
  }
  static json PlayToGameOver(headless::Simulator& sim) {
    sim.GetApp().GetEngine().OpenScene("GamePlay");
    return PlayToGameOver([&](const json& command) { return sim.Handle(command); });
  }
  static void SetNetwork(headless::Simulator& sim, bool up) {
    sim.Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", !up}});
  }
  static bool AllSent(const json& v) { return v["online"]["pendingRuns"] == 0 && v["online"]["lastRun"].is_object(); }

  // The real time as UTC ticks, so that the device's day is the server's.
  // A control's text as the player sees it, "(hidden)" when it does not show.
  static std::string UiText(headless::Simulator& sim, const std::string& name) {
    json ui = sim.State()["ui"];
    return ui.contains(name) && ui[name]["visible"].get<bool>() ? ui[name].value("text", std::string())
                                                                : std::string("(hidden)");
  }
  static void PressOn(headless::Simulator& sim, const std::string& control) {
    json reply = sim.Handle({{"cmd", "press"}, {"button", control}});
    EXPECT_EQ(reply["pressed"], control) << reply.dump();
    sim.Step(2);
  }

  static std::int64_t RealUtcNow() {
    auto since1970 =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
    return 621'355'968'000'000'000 + since1970.count() * 10'000;
  }

  // The server's day is the real UTC day: a test that reads today's daily game back must not cross
  // midnight, so one that starts within `margin` of it waits until the new day has begun.
  static void StartClearOfMidnight(std::chrono::seconds margin = std::chrono::minutes(3)) {
    using namespace std::chrono;
    auto intoDay = duration_cast<seconds>(system_clock::now().time_since_epoch()) % hours(24);
    auto left = hours(24) - intoDay;
    if (left < margin) std::this_thread::sleep_for(left + seconds(2));
  }

  // The unused issued games kept on `device`, oldest first.
  json KeptTickets(const std::string& device) {
    json kept = json::parse(std::ifstream(dir.path + "/" + device + "/online/tickets"), nullptr, false);
    return kept.is_array() ? kept : json::array();
  }
  static std::vector<std::string> TicketIds(const json& kept) {
    std::vector<std::string> ids;
    for (const json& t : kept) ids.push_back(t.value("ticket", std::string()));
    return ids;
  }
  // The tickets the server has issued since it started, by its own count.
  std::int64_t TicketsIssued() {
    httplib::Client client(server->Url());
    auto page = client.Get("/metrics");
    if (!page || page->status != 200) return -1;
    const std::string series = "pondle_http_requests_total{method=\"POST\",route=\"/v1/games\",status=\"201\"} ";
    std::size_t at = page->body.find(series);
    return at == std::string::npos ? 0 : std::stoll(page->body.substr(at + series.size()));
  }
  // Presses Play in the menu and steps until the game is open; the frames that took, or -1 after `frames`.
  static int PressPlay(headless::Simulator& sim, int frames = 600) {
    json reply = sim.Handle({{"cmd", "press"}, {"button", "MenuController.play"}});
    EXPECT_EQ(reply["pressed"], "MenuController.play") << reply.dump();
    for (int i = 0; i < frames; ++i) {
      if (sim.State()["scene"] == "GamePlay") return i;
      sim.Step(1);
    }
    return -1;
  }
  // The game open now, as its replay shows it, after `ticks` more ticks; then left for the menu.
  static json PlayOn(headless::Simulator& sim, int ticks = 100) {
    sim.Step(ticks);
    LeaveTheGame(sim);
    return json::parse(replay::WriteReplay(sim.GetApp().Recorder().Current()));
  }

  static std::string ErrorLines(headless::Simulator& sim) {
    std::string out;
    for (const auto& line : sim.GetPlatform().log.All())
      if (line.error) out += "\n" + line.text;
    return out;
  }

  test::TempDir dir;
  std::unique_ptr<test::ServerProcess> server;
};

TEST_F(Online, ASignInMakesThePlayerAndTheNextLaunchFindsItAndItsRecord) {
  std::int64_t lastReward = 0;
  json player;
  {
    auto sim = Launch("phone");
    SignIn(*sim);
    ASSERT_TRUE(StepUntil(*sim, Settled));
    json view = sim->State()["services"];
    player = view["online"]["player"];
    EXPECT_TRUE(player.is_number_integer()) << view.dump();
    EXPECT_TRUE(view["online"]["reachable"].get<bool>());
    ASSERT_TRUE(DataManager::GetInstance().gameData);
    lastReward = DataManager::GetInstance().gameData->lastReward;
    // the fresh record of a first sign-in is on the server
    json stored = StoredSave("phone");
    EXPECT_EQ(stored["text"], "{\"lastReward\":" + std::to_string(lastReward) + "}") << stored.dump();
    EXPECT_EQ(stored["playedMinutes"], 1);
  }
  DataManager::GetInstance().gameData.reset();
  auto again = Launch("phone");
  SignIn(*again);
  ASSERT_TRUE(StepUntil(*again, [](const json&) { return DataManager::GetInstance().gameData != nullptr; }));
  EXPECT_EQ(DataManager::GetInstance().gameData->lastReward, lastReward);
  EXPECT_EQ(again->State()["services"]["online"]["player"], player);
  // another device is another player
  auto other = Launch("tablet");
  SignIn(*other);
  ASSERT_TRUE(StepUntil(*other, Settled));
  EXPECT_NE(other->State()["services"]["online"]["player"], player);
}

TEST_F(Online, CommitsMadeOfflineWaitOnTheDeviceAndReachTheServerOnceItAnswers) {
  {
    auto sim = Launch("phone");
    SignIn(*sim);
    ASSERT_TRUE(StepUntil(*sim, Settled));
    std::int64_t first = DataManager::GetInstance().gameData->lastReward;

    // the network goes: commits wait, the newest one last
    sim->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", true}});
    SaveLastReward(111);
    sim->Step(10);
    SaveLastReward(222);
    sim->Step(200);
    json view = sim->State()["services"];
    EXPECT_EQ(view["online"]["pendingSaves"], 1) << view.dump();
    EXPECT_FALSE(view["online"]["reachable"].get<bool>());
    EXPECT_EQ(view["save"]["bytes"], "{\"lastReward\":222}");
    EXPECT_EQ(StoredSave("phone")["text"], "{\"lastReward\":" + std::to_string(first) + "}");
  } // the game is closed while offline

  // the next launch, still offline, plays on with the record that waits, and sends it when it can
  DataManager::GetInstance().gameData.reset();
  auto sim = Launch("phone", {"net-down"});
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, [](const json&) { return DataManager::GetInstance().gameData != nullptr; }));
  EXPECT_EQ(DataManager::GetInstance().gameData->lastReward, 222);
  EXPECT_EQ(sim->State()["services"]["online"]["pendingSaves"], 1);
  sim->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
  ASSERT_TRUE(StepUntil(*sim, Settled, 60 * 120)) << sim->State()["services"].dump();
  json stored = StoredSave("phone");
  EXPECT_EQ(stored["text"], "{\"lastReward\":222}");

  // an answer lost on the way: the commit goes again, and the server keeps the same record
  sim->Handle({{"cmd", "fault"}, {"name", "net-lose-reply"}, {"on", true}});
  SaveLastReward(333);
  sim->Step(5);
  EXPECT_EQ(sim->State()["services"]["online"]["pendingSaves"], 1);
  EXPECT_EQ(StoredSave("phone")["text"], "{\"lastReward\":333}"); // it got there
  sim->Handle({{"cmd", "fault"}, {"name", "net-lose-reply"}, {"on", false}});
  ASSERT_TRUE(StepUntil(*sim, Settled, 60 * 120));
  EXPECT_EQ(StoredSave("phone")["text"], "{\"lastReward\":333}");
}

TEST_F(Online, ADeviceThatNeverReachedTheServerPlaysOfflineAndIsMadeAPlayerLater) {
  auto sim = Launch("phone", {"net-down"});
  SignIn(*sim);
  // a first sign-in offline still opens an empty saved game: nothing can be stored for a new device yet
  ASSERT_TRUE(StepUntil(*sim, [](const json& v) { return v["online"]["pendingSaves"] == 1; }));
  EXPECT_TRUE(sim->State()["services"]["online"]["player"].is_null());
  std::int64_t made = DataManager::GetInstance().gameData->lastReward;
  sim->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
  ASSERT_TRUE(StepUntil(*sim, Settled, 60 * 120));
  EXPECT_TRUE(sim->State()["services"]["online"]["player"].is_number_integer());
  EXPECT_EQ(StoredSave("phone")["text"], "{\"lastReward\":" + std::to_string(made) + "}");
}

TEST_F(Online, AServerThatStopsAndComesBackGetsWhatWaited) {
  auto sim = Launch("phone");
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, Settled));
  int port = server->Port();
  server->Stop();
  SaveLastReward(444);
  sim->Step(120);
  EXPECT_EQ(sim->State()["services"]["online"]["pendingSaves"], 1);
  ASSERT_TRUE(server->Start(port)) << server->Log(); // the same file, the same address
  ASSERT_TRUE(StepUntil(*sim, Settled, 60 * 120)) << sim->State()["services"].dump();
  EXPECT_EQ(StoredSave("phone")["text"], "{\"lastReward\":444}");
}

// A game cut short (the app closed while playing) is kept as it stands; at the next launch it is on offer to be
// continued and goes out once: as far as it went when the player declines it, or whole when its continued game
// ends. A game that ends goes out when its scene closes. Each leaves the outbox once the server answered it.
TEST_F(Online, ACutShortGameGoesOutOnceWhenDeclinedOrWhenItsContinuedGameEnds) {
  for (bool continueIt : {false, true}) {
    SCOPED_TRACE(continueIt ? "continued" : "declined");
    std::string device = continueIt ? "phone-continued" : "phone-declined";
    {
      auto sim = Launch(device);
      SignIn(*sim);
      ASSERT_TRUE(StepUntil(*sim, Settled));
      sim->GetApp().GetEngine().OpenScene("GamePlay");
      sim->Step(int(App::KeepUnfinishedTicks) + 30);
      ASSERT_EQ(sim->State()["scene"], "GamePlay");
    } // closed in the middle of the game
    std::ifstream kept(dir.path + "/" + device + "/online/unfinished");
    json unfinished = json::parse(kept, nullptr, false);
    ASSERT_TRUE(unfinished.is_object());
    EXPECT_EQ(unfinished["result"]["end"], "open");
    EXPECT_GE(unfinished["result"]["ticks"].get<int>(), int(App::KeepUnfinishedTicks));

    auto sim = Launch(device, {"net-down"});
    ASSERT_TRUE(sim->GetApp().HasSavedGame());
    SignIn(*sim);
    sim->Step(2);
    EXPECT_EQ(sim->State()["services"]["online"]["pendingRuns"], 0); // on offer: nothing goes out yet
    sim->GetApp().AnswerSavedGame(continueIt);
    sim->Step(2);
    EXPECT_EQ(sim->State()["services"]["online"]["pendingRuns"], continueIt ? 0 : 1);
    sim->GetApp().GetEngine().OpenScene("GamePlay");
    sim->Step(120);
    LeaveTheGame(*sim);
    json waiting = json::parse(std::ifstream(dir.path + "/" + device + "/online/outbox.runs"), nullptr, false);
    ASSERT_TRUE(waiting.is_array());
    ASSERT_EQ(waiting.size(), continueIt ? 1u : 2u);
    json last = json::parse(waiting.back().get<std::string>());
    // a continued game goes out as one game, from its first tick
    if (continueIt) {
      EXPECT_GT(last["result"]["ticks"].get<int>(), unfinished["result"]["ticks"].get<int>());
    }
    sim->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
    ASSERT_TRUE(StepUntil(
        *sim, [](const json& v) { return v["online"]["pendingRuns"] == 0; }, 60 * 120))
        << sim->State()["services"].dump();
    EXPECT_EQ(sim->State()["services"]["online"]["sentRuns"], continueIt ? 1 : 2) << ErrorLines(*sim);
  }
}

// From the moment a game ends (its game-over board) its run is on the device's outbox: it goes out at once while
// the server answers, else at the next launch, whether the player leaves, closes the app or it is killed there.
// A revive sends the longer game in its place.
TEST_F(Online, AGameThatEndedGoesOutFromItsBoardWhateverThePlayerDoesThere) {
  struct Case {
    const char* what;
    bool online; // the server answers while the game ends
    int revives; // revived at the board and played to game over again
    bool killed; // pondle-sim killed at the board (else this process's simulator ends there)
    bool menu;   // MENU pressed at the board before the end
  };
  const Case cases[] = {
      {"killed at the board, offline", false, 0, true, false},
      {"closed at the board, offline", false, 0, false, false},
      {"left with MENU, online", true, 0, false, true},
      {"revived, online", true, 1, false, false},
      {"revived, offline", false, 1, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string device = std::string("phone-") + std::to_string(&c - cases);
    json lastRun;
    int sentBefore = 0;
    if (c.killed) {
      // A first launch signs in and takes its issued games; the game then ends offline and the app is killed.
      {
        auto first = Launch(device);
        SignIn(*first);
        ASSERT_TRUE(StepUntil(*first, Settled));
      }
      test::SimProcess sim({"--services", server->Url(), "--data", dir.path + "/" + device});
      ASSERT_FALSE(
          sim.StepUntil([](const json& s) { return s["scene"] == "Menu" && s["services"]["signedIn"] == true; })
              .is_null());
      sim.Send({{"cmd", "fault"}, {"name", "net-down"}, {"on", true}});
      ASSERT_FALSE(sim.Press("MenuController.play").contains("error"));
      json over = PlayToGameOver([&](const json& command) { return sim.Send(command); });
      EXPECT_EQ(over["services"]["online"]["pendingRuns"], 1);
      sim.Kill();
    } else {
      auto sim = Launch(device);
      SignIn(*sim);
      ASSERT_TRUE(StepUntil(*sim, Settled));
      SetNetwork(*sim, c.online);
      PlayToGameOver(*sim);
      std::int64_t firstOver = sim->GetApp().Recorder().Tick(); // a few ticks after the board showed
      for (int r = 0; r < c.revives; ++r) {
        if (c.online) {
          ASSERT_TRUE(StepUntil(*sim, AllSent)) << sim->State()["services"].dump();
        }
        sim->Handle({{"cmd", "press"}, {"button", "GameManager.revive"}});
        sim->Step(5);
        PlayToGameOver([&](const json& command) { return sim->Handle(command); });
      }
      if (c.online) {
        // sent from the board, nothing pressed
        ASSERT_TRUE(StepUntil(*sim, AllSent)) << sim->State()["services"].dump() << ErrorLines(*sim);
        lastRun = sim->State()["services"]["online"]["lastRun"];
        EXPECT_EQ(lastRun["ranked"], true) << lastRun.dump();
        // the game as it stood when the board showed: after a revive, the longer game
        std::int64_t ticks = lastRun["ticks"];
        if (c.revives > 0)
          EXPECT_GT(ticks, firstOver);
        else
          EXPECT_TRUE(ticks <= firstOver && ticks > firstOver - 30) << ticks << " of " << firstOver;
      } else {
        EXPECT_EQ(sim->State()["services"]["online"]["pendingRuns"], 1); // the revived game in the first's place
      }
      sentBefore = sim->State()["services"]["online"]["sentRuns"];
      EXPECT_EQ(sentBefore, c.online ? 1 + c.revives : 0);
      if (c.menu) {
        sim->Handle({{"cmd", "press"}, {"button", "GameManager.quit"}});
        sim->Step(10);
        EXPECT_EQ(sim->State()["scene"], "Menu");
        EXPECT_EQ(sim->State()["services"]["online"]["pendingRuns"], 0); // sent once
      }
    }
    // The next launch, online: what waited goes out; a game left at a board with its revive unused may be
    // continued, and declined it sends nothing more.
    auto next = Launch(device);
    SignIn(*next);
    EXPECT_EQ(next->GetApp().HasSavedGame(), c.revives == 0 && !c.menu);
    if (next->GetApp().HasSavedGame()) next->GetApp().AnswerSavedGame(false);
    ASSERT_TRUE(StepUntil(*next, AllSent, 60 * 10)) << next->State()["services"].dump() << ErrorLines(*next);
    next->Step(60);
    json online = next->State()["services"]["online"];
    EXPECT_EQ(online["sentRuns"].get<int>() + sentBefore, c.online ? 1 + c.revives : 1) << online.dump();
    EXPECT_EQ(online["lastRun"]["ranked"], true) << online.dump();
    if (!lastRun.is_null()) {
      EXPECT_EQ(online["lastRun"], lastRun);
    }
    // the player's place on the board
    std::ifstream in(dir.path + "/" + device + "/online/device");
    std::stringstream key;
    key << in.rdbuf();
    httplib::Client client(server->Url());
    auto signIn = client.Post("/v1/players", json{{"device", key.str()}}.dump(), "application/json");
    ASSERT_TRUE(signIn);
    std::string token = json::parse(signIn->body)["token"];
    auto board = client.Get("/v1/leaderboards/level?limit=100", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(board && board->status == 200);
    EXPECT_TRUE(json::parse(board->body)["me"].is_object()) << board->body;
  }
}

// A finished game goes out named by its text's digest and its game's key, and ranks. The server finds the game by
// those names alone: sent with them, a body that is no replay at all gets the answer the game's own text gets.
TEST_F(Online, AnUploadsHeadersNameTheGameAsTheServerKnowsIt) {
  auto sim = Launch("phone");
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, Settled));
  SetNetwork(*sim, false);
  PlayToGameOver(*sim);
  json waiting = json::parse(std::ifstream(dir.path + "/phone/online/outbox.runs"), nullptr, false);
  ASSERT_TRUE(waiting.is_array() && waiting.size() == 1) << waiting.dump();
  const std::string sent = waiting[0].get<std::string>();
  SetNetwork(*sim, true);
  ASSERT_TRUE(StepUntil(*sim, AllSent, 60 * 10)) << sim->State()["services"].dump() << ErrorLines(*sim);
  EXPECT_EQ(sim->State()["services"]["online"]["lastRun"]["ranked"], true);

  std::ifstream in(dir.path + "/phone/online/device");
  std::stringstream key;
  key << in.rdbuf();
  httplib::Client client(server->Url());
  auto signIn = client.Post("/v1/players", json{{"device", key.str()}}.dump(), "application/json");
  ASSERT_TRUE(signIn && (signIn->status == 200 || signIn->status == 201));
  const std::string token = json::parse(signIn->body)["token"];
  online::HttpTransport::Headers headers = RunUploadHeaders(sent);
  ASSERT_EQ(headers.size(), 2u);
  auto upload = [&](const std::string& body, const online::HttpTransport::Headers& named) {
    DocumentAnswer answer =
        headless::BoundedHttpExchange(server->Url(), "POST", "/v1/runs", token, body, 1 << 20, 10, nullptr, named);
    return std::make_pair(answer.answered ? answer.status : 0, answer.body);
  };
  auto again = upload(sent, {});
  struct Case {
    const char* what;
    online::HttpTransport::Headers named;
    int status; // 0: the text's own answer
  };
  const Case cases[] = {
      {"both", headers, 0},
      {"the digest alone", {headers[0]}, 0},
      {"the key alone: this player's game under another text", {headers[1]}, 409},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto answer = upload("not a replay", c.named);
    if (c.status == 0)
      EXPECT_EQ(answer, again);
    else
      EXPECT_EQ(answer.first, c.status) << answer.second;
  }
}

// A game cut short and then declined goes out as far as it went, kept as it stood when the app ended (not at
// its last periodic keep), and reaches the device's own boards as the server ranks it.
TEST_F(Online, AGameCutShortAndDeclinedGoesOutAsFarAsItWentAndReachesTheDevicesBoards) {
  std::int64_t cutAt = 0;
  {
    auto sim = Launch("phone");
    SignIn(*sim);
    ASSERT_TRUE(StepUntil(*sim, Settled));
    sim->GetApp().GetEngine().OpenScene("GamePlay");
    sim->Step(2 * int(App::KeepUnfinishedTicks) + 432);
    cutAt = sim->GetApp().Recorder().Tick();
  } // the app ends in the middle of the game, 432 ticks after it was last kept
  auto sim = Launch("phone");
  ASSERT_TRUE(sim->GetApp().HasSavedGame());
  SignIn(*sim);
  EXPECT_EQ(sim->State()["services"]["leaderboards"], json::object());
  sim->GetApp().AnswerSavedGame(false);
  ASSERT_TRUE(StepUntil(*sim, AllSent)) << sim->State()["services"].dump() << ErrorLines(*sim);
  json answer = sim->State()["services"]["online"]["lastRun"];
  EXPECT_EQ(answer["ticks"], cutAt) << answer.dump();
  EXPECT_EQ(answer["ranked"], true) << answer.dump();
  json boards = sim->State()["services"]["leaderboards"];
  ASSERT_EQ(boards["level_ranking"].size(), 1u) << boards.dump();
  EXPECT_EQ(boards["level_ranking"][0]["score"], answer["rankedLevel"]);
  if (answer["rankedScore"] > 0) {
    EXPECT_EQ(boards["score_ranking"][0]["score"], answer["rankedScore"]);
  }
  // once only: a later launch reports it no more
  sim.reset();
  auto later = Launch("phone");
  SignIn(*later);
  later->Step(10);
  EXPECT_EQ(later->State()["services"]["leaderboards"], boards);
}

// A game of another version is refused by the server as such, not as a forgery: the client drops it, logs the
// versions and shows the version the server plays, for the front-end to offer an update.
TEST_F(Online, AGameOfAnotherVersionIsDroppedAndTheServersVersionShown) {
  auto sim = Launch("phone");
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, Settled));
  std::ifstream in(std::string(PONDLE_SOURCE_DIR) + "/tests/fixtures/replays/bot-seed3.json");
  json older = json::parse(in);
  older["game"] = "0.0.1-old";
  std::string offered;
  dynamic_cast<online::ServerGameServices&>(*sim->GetPlatform().services).otherVersion =
      [&](const std::string& version) { offered = version; };
  sim->GetPlatform().services->SubmitRun(older.dump());
  ASSERT_TRUE(StepUntil(*sim, [](const json& v) {
    return v["online"]["pendingRuns"] == 0 && !v["online"]["serverGameVersion"].is_null();
  })) << sim->State()["services"].dump();
  EXPECT_EQ(sim->State()["services"]["online"]["serverGameVersion"], PONDLE_VERSION);
  EXPECT_EQ(offered, PONDLE_VERSION);
  EXPECT_EQ(sim->State()["services"]["online"]["sentRuns"], 0);
  bool named = false;
  for (const auto& line : sim->GetPlatform().log.All())
    named = named || (line.error && line.text.find("\"0.0.1-old\"") != std::string::npos);
  EXPECT_TRUE(named) << "no error line names the game's version";
}

} // namespace

// Games the server issued: online, Play starts each new game from a ticket the server issues as it is pressed,
// and the few unused tickets kept on the device are left for offline play; offline they start its games (its
// seed, its ticket in the replay), which rank once sent; a game started with none left is kept but not ranked.
TEST_F(Online, PlayTakesAFreshTicketOnlineAndTheKeptOnesStartTheGamesPlayedOffline) {
  StartClearOfMidnight(); // a new day's daily ticket would count among the tickets issued
  auto tickets = [](const json& v) { return v["online"]["tickets"].get<std::size_t>(); };
  const std::size_t kept = online::ServerGameServices::KeptTickets;
  // The line under the leaderboard's tables: what the boards took of the last game.
  auto boardNote = [](headless::Simulator& sim) {
    sim.Handle({{"cmd", "press"}, {"button", "MenuController.leaderboard"}});
    std::string note;
    for (int i = 0; i < 120 && note.empty(); ++i) {
      sim.Step(1);
      json ui = sim.State()["ui"];
      if (ui.contains("Leaderboard.note")) note = ui["Leaderboard.note"].value("text", std::string("?"));
    }
    sim.Handle({{"cmd", "press"}, {"button", "Leaderboard.close"}});
    sim.Step(5);
    return note;
  };
  auto lastRunSettled = [](const json& v) {
    return v["online"]["pendingRuns"] == 0 && v["online"]["lastRun"].is_object();
  };
  json keptOnline;
  {
    auto sim = Launch("phone");
    SignIn(*sim);
    ASSERT_TRUE(StepUntil(*sim, [&](const json& v) { return Settled(v) && tickets(v) == kept; }))
        << sim->State()["services"].dump();
    keptOnline = KeptTickets("phone");
    const std::int64_t issuedBefore = TicketsIssued();
    int waited = PressPlay(*sim);
    ASSERT_GE(waited, 0) << "Play did not start a game";
    EXPECT_LT(waited, int(MenuController::ShowWaitAfterSeconds * App::TicksPerSecond))
        << "Play waited that long on a server answering at once";
    json game = PlayOn(*sim);
    ASSERT_TRUE(game.contains("ticket")) << "a game started online carries no ticket";
    for (const std::string& id : TicketIds(keptOnline)) EXPECT_NE(game["ticket"], id) << "it took a kept ticket";
    ASSERT_TRUE(StepUntil(*sim, [&](const json& v) { return lastRunSettled(v) && tickets(v) == kept; }))
        << sim->State()["services"].dump() << ErrorLines(*sim);
    EXPECT_EQ(TicketsIssued() - issuedBefore, 1) << "one game, one ticket: no more were issued for it";
    EXPECT_EQ(KeptTickets("phone"), keptOnline) << "the kept tickets are for offline play";
    EXPECT_EQ(sim->State()["services"]["online"]["gamesFromFresh"], 1);
    json answer = sim->State()["services"]["online"]["lastRun"];
    EXPECT_EQ(answer["ranked"], true) << answer.dump();
    EXPECT_TRUE(answer["rankedScore"].is_number_integer()) << answer.dump();
    EXPECT_EQ(boardNote(*sim), "Last game ranked: score " +
                                   text::English().Number(answer["rankedScore"].get<std::int64_t>()) + ", level " +
                                   answer["rankedLevel"].dump());
  }
  // the next launch is offline: Play does not wait, the kept tickets start its games oldest first, and those
  // rank once sent
  std::vector<std::string> played;
  {
    auto sim = Launch("phone", {"net-down"});
    SignIn(*sim);
    EXPECT_EQ(tickets(sim->State()["services"]), kept);
    for (int i = 0; i < 2; ++i) {
      int waited = PressPlay(*sim);
      EXPECT_GE(waited, 0);
      EXPECT_LT(waited, int(MenuController::ShowWaitAfterSeconds * App::TicksPerSecond)) << "no answer is no wait";
      played.push_back(PlayOn(*sim).value("ticket", std::string()));
    }
    const std::vector<std::string> oldestFirst = TicketIds(keptOnline);
    EXPECT_EQ(played, std::vector<std::string>(oldestFirst.begin(), oldestFirst.begin() + 2));
    EXPECT_EQ(tickets(sim->State()["services"]), kept - 2);
    EXPECT_EQ(sim->State()["services"]["online"]["pendingRuns"], 2);
    sim->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
    ASSERT_TRUE(StepUntil(
        *sim, [&](const json& v) { return lastRunSettled(v) && v["online"]["sentRuns"] == 2 && tickets(v) == kept; },
        60 * 120))
        << sim->State()["services"].dump();
    EXPECT_EQ(sim->State()["services"]["online"]["lastRun"]["ranked"], true);
  }
  // with none left on the device (but one for documents no longer played, which could never rank), the game
  // draws its own seed and the server keeps its run unranked
  {
    std::ofstream(dir.path + "/phone/online/tickets") << R"([{"ticket":"stale","seed":7,"documents":"other"}])";
    auto sim = Launch("phone", {"net-down"});
    SignIn(*sim);
    ASSERT_GE(PressPlay(*sim), 0);
    json game = PlayOn(*sim);
    EXPECT_FALSE(game.contains("ticket")) << game.dump().substr(0, 200);
    sim->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
    ASSERT_TRUE(StepUntil(
        *sim, [&](const json& v) { return lastRunSettled(v) && v["online"]["sentRuns"] == 1; }, 60 * 120))
        << sim->State()["services"].dump();
    EXPECT_EQ(sim->State()["services"]["online"]["lastRun"]["ranked"], false);
    EXPECT_EQ(boardNote(*sim), "Last game: not ranked (played without a game from the server)");
  }
}

// Kept tickets are used only offline, so they would age past the server's ranking window: one that came more than
// a day ago is replaced once the server answers, and one kept with no time of arrival (an older client's) is left.
TEST_F(Online, AKeptTicketADayOldIsReplacedWhenTheServerAnswers) {
  const std::int64_t now = RealUtcNow();
  const std::int64_t dayAgo = now - (online::ServerGameServices::KeptTicketHours + 1) * 3600 * 10'000'000LL;
  std::filesystem::create_directories(dir.path + "/phone/online");
  std::ofstream(dir.path + "/phone/online/tickets")
      << json::array({{{"ticket", "oldOne"}, {"seed", 1}, {"documents", ""}, {"received", dayAgo}},
                      {{"ticket", "olderClients"}, {"seed", 2}, {"documents", ""}},
                      {{"ticket", "oldTwo"}, {"seed", 3}, {"documents", ""}, {"received", dayAgo}}})
             .dump();
  auto sim = Launch("phone", {}, now);
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, [&](const json&) {
    std::vector<std::string> ids = TicketIds(KeptTickets("phone"));
    return ids.size() == 3 && ids[0] == "olderClients" && ids[1] != "oldTwo";
  })) << KeptTickets("phone").dump();
  json kept = KeptTickets("phone");
  EXPECT_EQ(kept[1]["received"], now);
  EXPECT_EQ(kept[2]["received"], now);
}

// On a line that answers late, Play waits no longer than its bound, showing that it waits: the game starts from
// the oldest kept ticket, and the ticket issued for it, arriving once the game has begun, changes nothing in that
// game and is kept in place of the one the game took, so no more tickets are issued than before.
TEST_F(Online, OnASlowLinePlayStartsFromAKeptTicketInTimeAndTheLateTicketIsKept) {
  StartClearOfMidnight(); // a new day's daily ticket would count among the tickets issued
  auto sim = Launch("phone");
  SignIn(*sim);
  const std::size_t kept = online::ServerGameServices::KeptTickets;
  ASSERT_TRUE(StepUntil(*sim, [&](const json& v) { return Settled(v) && v["online"]["tickets"] == kept; }));
  const json keptBefore = KeptTickets("phone");
  const std::int64_t issuedBefore = TicketsIssued();
  sim->Handle({{"cmd", "fault"}, {"name", "net-slow"}, {"on", true}});
  json reply = sim->Handle({{"cmd", "press"}, {"button", "MenuController.play"}});
  ASSERT_EQ(reply["pressed"], "MenuController.play") << reply.dump();
  const int bound = int(MenuController::NewGameWaitSeconds * App::TicksPerSecond);
  int waited = 0;
  std::string shown = "(hidden)";
  for (; waited < bound + 30 && sim->State()["scene"] == "Menu"; ++waited) {
    sim->Step(1);
    if (waited == bound / 2) {
      shown = UiText(*sim, "MenuController.loaderLabel");
      EXPECT_EQ(sim->State()["menu"]["startingGame"], true);
      // the menu takes no other press meanwhile
      sim->Handle({{"cmd", "press"}, {"button", "MenuController.settings"}});
    }
  }
  EXPECT_EQ(shown, "Starting...");
  ASSERT_EQ(sim->State()["scene"], "GamePlay");
  EXPECT_NEAR(waited, bound, 3);
  json game = json::parse(replay::WriteReplay(sim->GetApp().Recorder().Current()));
  EXPECT_EQ(game["ticket"], keptBefore[0]["ticket"]);
  EXPECT_EQ(game["seed"], keptBefore[0]["seed"]);
  EXPECT_EQ(sim->State()["services"]["online"]["freshTicket"], nullptr);

  // the late ticket arrives while the game runs
  sim->Step(headless::HttplibTransport::SlowAnswerPumps);
  ASSERT_TRUE(StepUntil(*sim, [&](const json& v) { return v["online"]["tickets"] == kept; }));
  json keptAfter = KeptTickets("phone");
  const std::vector<std::string> ids = TicketIds(keptAfter), before = TicketIds(keptBefore);
  EXPECT_EQ(std::vector<std::string>(ids.begin(), ids.end() - 1),
            std::vector<std::string>(before.begin() + 1, before.end()));
  EXPECT_NE(ids.back(), game["ticket"]);
  json now = json::parse(replay::WriteReplay(sim->GetApp().Recorder().Current()));
  EXPECT_EQ(now["ticket"], game["ticket"]) << "the late ticket changed the running game";
  EXPECT_EQ(now["seed"], game["seed"]);
  EXPECT_EQ(TicketsIssued() - issuedBefore, 1);
  EXPECT_EQ(sim->State()["services"]["online"]["gamesFromKept"], 1);

  sim->Handle({{"cmd", "fault"}, {"name", "net-slow"}, {"on", false}});
  LeaveTheGame(*sim);
  ASSERT_TRUE(StepUntil(
      *sim, [](const json& v) { return AllSent(v) && v["online"]["sentRuns"] == 1; }, 60 * 120))
      << sim->State()["services"].dump() << ErrorLines(*sim);
  EXPECT_EQ(sim->State()["services"]["online"]["lastRun"]["ranked"], true);
}

// Play's other ways into a game: a game cut short and continued keeps the ticket it began with (none is asked
// for), one declined gives way to a new game from a fresh ticket; a newcomer's first Play, through the sign-in
// question, opens the guided first game from a fresh ticket.
TEST_F(Online, AContinuedGameKeepsItsTicketAndANewcomersGuidedFirstGameTakesAFreshOne) {
  StartClearOfMidnight(); // a new day's daily ticket would count among the tickets issued
  for (bool continueIt : {true, false}) {
    SCOPED_TRACE(continueIt ? "continued" : "declined");
    std::string device = continueIt ? "phone-continued" : "phone-declined";
    std::string cutShort;
    {
      auto sim = Launch(device);
      SignIn(*sim);
      ASSERT_TRUE(StepUntil(*sim, Settled));
      ASSERT_GE(PressPlay(*sim), 0);
      sim->Step(int(App::KeepUnfinishedTicks) + 30);
      cutShort = json::parse(replay::WriteReplay(sim->GetApp().Recorder().Current())).value("ticket", "");
      ASSERT_FALSE(cutShort.empty());
    } // closed in the middle of the game
    auto sim = Launch(device);
    SignIn(*sim);
    ASSERT_TRUE(StepUntil(*sim, [](const json& v) { return Settled(v) && v["online"]["tickets"] == 3; }));
    const json keptBefore = KeptTickets(device);
    const std::int64_t issuedBefore = TicketsIssued();
    PressOn(*sim, "MenuController.play"); // "Continue level 1?"
    PressOn(*sim, continueIt ? "YesNoController.yes" : "YesNoController.no");
    ASSERT_TRUE(StepUntil(*sim, [&](const json&) { return sim->State()["scene"] == "GamePlay"; }));
    sim->Step(30);
    json game = json::parse(replay::WriteReplay(sim->GetApp().Recorder().Current()));
    if (continueIt) {
      EXPECT_EQ(game.value("ticket", ""), cutShort);
      EXPECT_EQ(TicketsIssued(), issuedBefore);
    } else {
      EXPECT_NE(game.value("ticket", ""), cutShort);
      for (const std::string& id : TicketIds(keptBefore)) EXPECT_NE(game.value("ticket", ""), id);
      EXPECT_EQ(TicketsIssued() - issuedBefore, 1);
    }
    EXPECT_EQ(KeptTickets(device), keptBefore);
  }
  // a newcomer: Play asks to sign in first, and the guided first game starts from a ticket issued for it
  auto sim = Launch("newcomer");
  sim->Step(2);
  PressOn(*sim, "MenuController.play");
  PressOn(*sim, "YesNoController.yes");
  ASSERT_TRUE(StepUntil(*sim, [&](const json&) { return sim->State()["scene"] == "GamePlay"; }))
      << sim->State()["services"].dump();
  sim->Step(5);
  json s = sim->State();
  EXPECT_EQ(s["guide"]["step"], "demo") << s["guide"].dump();
  json game = json::parse(replay::WriteReplay(sim->GetApp().Recorder().Current()));
  ASSERT_TRUE(game.contains("ticket"));
  EXPECT_EQ(s["services"]["online"]["gamesFromFresh"], 1);
  for (const std::string& id : TicketIds(KeptTickets("newcomer"))) EXPECT_NE(game["ticket"], id);
}

// The gift box asks the server for the gift: the game starts from the ticket it was granted with and with the
// server's steps, and ranks with that budget. Within four hours the server grants none, so the box draws its
// gift on the device, and that game plays and is kept but does not rank.
TEST_F(Online, AGiftTheServerGrantedRanksWithItsGameAndOneDrawnOnTheDeviceDoesNot) {
  auto claimAndPlay = [&](headless::Simulator& sim) {
    const std::int64_t sent = sim.State()["services"]["online"]["sentRuns"];
    json game;
    DataManager::GetInstance().gameData->lastReward = 0; // the gift is due
    sim.GetApp().GetEngine().OpenScene("Menu");
    sim.Step(2);
    PressOn(sim, "MenuController.gift");
    for (int i = 0; i < 600 && UiText(sim, "GiftPopController.reward") == "(hidden)"; ++i) sim.Step(1);
    std::string shown = UiText(sim, "GiftPopController.reward");
    EXPECT_TRUE(StepUntil(sim, [](const json& v) { return v["online"]["pendingSaves"] == 0; }));
    sim.Step(5);
    game["keptBeforePlay"] = std::filesystem::exists(dir.path + "/phone/online/gift");
    PressOn(sim, "GiftPopController.claim");
    for (int i = 0; i < 300 && sim.State()["scene"] != "GamePlay"; ++i) sim.Step(1);
    EXPECT_EQ(sim.State()["scene"], "GamePlay");
    PlayToGameOver([&](const json& command) { return sim.Handle(command); });
    game.update(json::parse(replay::WriteReplay(sim.GetApp().Recorder().Current())));
    game["shown"] = shown;
    game["keptAfterPlay"] = std::filesystem::exists(dir.path + "/phone/online/gift");
    EXPECT_TRUE(StepUntil(
        sim, [&](const json& v) { return AllSent(v) && v["online"]["sentRuns"].get<std::int64_t>() > sent; }, 60 * 120))
        << sim.State()["services"].dump() << ErrorLines(sim);
    return game;
  };
  auto sim = Launch("phone");
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, [](const json& v) { return Settled(v); })) << sim->State()["services"].dump();
  const std::int64_t initialSteps = DataManager::GetInstance().config.initial_step;
  json granted = claimAndPlay(*sim);
  ASSERT_TRUE(granted.contains("ticket")) << granted.dump().substr(0, 300);
  std::int64_t gift = granted["budget"].get<std::int64_t>() - initialSteps;
  EXPECT_GT(gift, 0);
  EXPECT_EQ(granted["shown"], std::to_string(gift) + " Steps") << "the dialog shows another gift than the game's";
  EXPECT_EQ(granted["keptBeforePlay"], true) << "the granted gift's game is not kept until it is played";
  EXPECT_EQ(granted["keptAfterPlay"], false) << "the granted gift's game is kept after it was played";
  json answer = sim->State()["services"]["online"]["lastRun"];
  EXPECT_EQ(answer["ranked"], true) << answer.dump();

  json drawn = claimAndPlay(*sim);
  EXPECT_EQ(drawn["keptBeforePlay"], false);
  EXPECT_GT(drawn["budget"].get<std::int64_t>(), initialSteps);
  answer = sim->State()["services"]["online"]["lastRun"];
  EXPECT_EQ(answer["ranked"], false) << answer.dump();
  EXPECT_NE(answer.value("why", ""), "") << answer.dump();
}

// The server counts a gift it granted as given, so a device that cannot store the gift's stamp keeps the gift: the
// dialog still lets the player claim it, its game starts from the ticket it was granted with and ranks, and the
// stamp goes with the next save that the device can store (the game's own, as it takes the steps).
TEST_F(Online, AGrantedGiftStaysGrantedWhenTheDeviceCannotStoreItsStamp) {
  auto sim = Launch("phone");
  SignIn(*sim);
  ASSERT_TRUE(StepUntil(*sim, Settled)) << sim->State()["services"].dump();
  DataManager& data = DataManager::GetInstance();
  data.gameData->lastReward = 0; // the gift is due
  sim->GetApp().GetEngine().OpenScene("Menu");
  sim->Step(2);
  // the device's storage refuses the saved game's commits from now on (a directory where its file goes)
  const std::string outbox = dir.path + "/phone/online/outbox.saves";
  std::filesystem::remove(outbox);
  std::filesystem::create_directories(outbox + "/in-the-way");
  const std::int64_t stamp = sim->GetPlatform().clock.NowTicks();
  PressOn(*sim, "MenuController.gift");
  for (int i = 0; i < 300 && UiText(*sim, "GiftPopController.reward") == "(hidden)"; ++i) sim->Step(1);
  sim->Step(10);
  const std::int64_t gift = data.gameData->gift;
  EXPECT_GT(gift, 0);
  EXPECT_EQ(UiText(*sim, "GiftPopController.reward"), std::to_string(gift) + " Steps") << "the gift was taken back";
  EXPECT_EQ(data.gameData->lastReward, stamp) << "the stamp of a gift the server granted was undone";
  std::filesystem::remove_all(outbox); // the storage takes writes again
  PressOn(*sim, "GiftPopController.claim");
  ASSERT_TRUE(StepUntil(*sim, [&](const json&) { return sim->State()["scene"] == "GamePlay"; }));
  PlayToGameOver([&](const json& command) { return sim->Handle(command); });
  json game = json::parse(replay::WriteReplay(sim->GetApp().Recorder().Current()));
  EXPECT_EQ(game["budget"], data.config.initial_step + gift);
  ASSERT_TRUE(StepUntil(
      *sim, [](const json& v) { return Settled(v) && AllSent(v); }, 60 * 120))
      << sim->State()["services"].dump() << ErrorLines(*sim);
  EXPECT_EQ(sim->State()["services"]["online"]["lastRun"]["ranked"], true)
      << sim->State()["services"]["online"]["lastRun"].dump();
  json stored = json::parse(StoredSave("phone").value("text", std::string("{}")), nullptr, false);
  EXPECT_EQ(stored.value("lastReward", std::int64_t(0)), stamp) << stored.dump();
}

// A code from the player's phone signs another phone's key in as that player: the saved record and the place
// on the boards come along, and the old phone still plays as the same player.
TEST_F(Online, ACodeMovesThePlayerToAnotherPhoneWithItsRecordAndBoardPlace) {
  auto phone = Launch("phone");
  SignIn(*phone);
  ASSERT_TRUE(StepUntil(*phone, Settled));
  PlayAGame(*phone);
  ASSERT_TRUE(StepUntil(*phone, [](const json& v) { return v["online"]["sentRuns"] == 1 && Settled(v); }))
      << phone->State()["services"].dump() << ErrorLines(*phone);
  json player = phone->State()["services"]["online"]["player"];
  std::string record = StoredSave("phone")["text"];
  auto& oldServices = dynamic_cast<online::ServerGameServices&>(*phone->GetPlatform().services);
  std::string code, expires, error = "no answer";
  oldServices.RequestTransferCode([&](std::string c, std::string e, std::string why) {
    code = std::move(c);
    expires = std::move(e);
    error = std::move(why);
  });
  ASSERT_TRUE(StepUntil(*phone, [&](const json&) { return error != "no answer"; }));
  ASSERT_EQ(error, "");
  EXPECT_GE(code.size(), 12u);
  EXPECT_FALSE(expires.empty());
  phone.reset();

  auto tablet = Launch("tablet");
  SignIn(*tablet);
  ASSERT_TRUE(StepUntil(*tablet, Settled));
  EXPECT_NE(tablet->State()["services"]["online"]["player"], player);
  auto& services = dynamic_cast<online::ServerGameServices&>(*tablet->GetPlatform().services);
  // The claim's error, "" when it succeeded.
  auto claim = [&](const std::string& given) {
    std::string why = "no answer";
    services.ClaimTransferCode(given, [&](std::string e) { why = std::move(e); });
    EXPECT_TRUE(StepUntil(*tablet, [&](const json&) { return why != "no answer"; }));
    return why;
  };
  EXPECT_NE(claim("ZZZZ-ZZZZ-ZZZZ"), "");
  EXPECT_EQ(claim(code), "");
  EXPECT_EQ(tablet->State()["services"]["online"]["player"], player);
  EXPECT_EQ(StoredSave("tablet")["text"], record);
  // the tablet's key now has the player's place on the board
  std::ifstream in(dir.path + "/tablet/online/device");
  std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  httplib::Client client(server->Url());
  auto signIn = client.Post("/v1/players", json{{"device", key}}.dump(), "application/json");
  ASSERT_TRUE(signIn);
  std::string token = json::parse(signIn->body)["token"];
  auto board = client.Get("/v1/leaderboards/level?period=all", {{"Authorization", "Bearer " + token}});
  ASSERT_TRUE(board && board->status == 200);
  EXPECT_EQ(json::parse(board->body)["me"]["rank"], 1) << board->body;
  // the code is used up; the old phone still signs in as the player
  EXPECT_NE(claim(code), "");
  tablet.reset();
  auto again = Launch("phone");
  SignIn(*again);
  ASSERT_TRUE(StepUntil(*again, Settled));
  EXPECT_EQ(again->State()["services"]["online"]["player"], player);
}

// The day's ranked attempt belongs to the player, not to the phone that took it: a phone the player moves to
// with a code gets the same attempt, unplayed, and plays it onto the day's board.
TEST_F(Online, APlayerMovedToAnotherPhoneKeepsTheDaysRankedAttempt) {
  auto text = [](headless::Simulator& sim, const std::string& name) {
    json ui = sim.State()["ui"];
    return ui.contains(name) && ui[name]["visible"].get<bool>() ? ui[name].value("text", std::string())
                                                                : std::string("(hidden)");
  };
  auto keptTicket = [&](const std::string& device) {
    json daily = json::parse(std::ifstream(dir.path + "/" + device + "/online/daily"), nullptr, false);
    return daily.is_object() ? daily.value("ticket", std::string()) : std::string();
  };
  StartClearOfMidnight();
  auto phone = Launch("phone", {}, RealUtcNow());
  SignIn(*phone);
  ASSERT_TRUE(StepUntil(*phone, [](const json& v) { return Settled(v) && v["online"]["daily"].is_object(); }));
  std::string ticket = keptTicket("phone");
  ASSERT_FALSE(ticket.empty());
  std::string code, error = "no answer";
  dynamic_cast<online::ServerGameServices&>(*phone->GetPlatform().services)
      .RequestTransferCode([&](std::string c, std::string, std::string why) {
        code = std::move(c);
        error = std::move(why);
      });
  ASSERT_TRUE(StepUntil(*phone, [&](const json&) { return error != "no answer"; }));
  ASSERT_EQ(error, "");
  phone.reset(); // the attempt never played on the old phone

  auto tablet = Launch("tablet", {}, RealUtcNow());
  SignIn(*tablet);
  ASSERT_TRUE(StepUntil(*tablet, Settled));
  error = "no answer";
  dynamic_cast<online::ServerGameServices&>(*tablet->GetPlatform().services)
      .ClaimTransferCode(code, [&](std::string why) { error = std::move(why); });
  ASSERT_TRUE(StepUntil(*tablet,
                        [&](const json& v) {
                          return error != "no answer" && v["online"]["daily"].is_object() &&
                                 keptTicket("tablet") == ticket;
                        }))
      << error << " " << tablet->State()["services"]["online"].dump();
  tablet->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(tablet->State()["menu"]["daily"]["state"], "ranked");
  EXPECT_EQ(text(*tablet, "MenuController.dailyLabel"), "Daily game");
  EXPECT_EQ(text(*tablet, "MenuController.dailyStatus"), "Not played today");
  PressOn(*tablet, "MenuController.daily");
  PressOn(*tablet, "YesNoController.yes"); // "Start" the day's ranked try
  for (int i = 0; i < 120 && tablet->State()["scene"] != "GamePlay"; ++i) tablet->Step(1);
  ASSERT_EQ(tablet->State()["scene"], "GamePlay");
  tablet->Step(100);
  LeaveTheGame(*tablet);
  ASSERT_TRUE(StepUntil(*tablet, AllSent, 60 * 60)) << tablet->State()["services"].dump() << ErrorLines(*tablet);
  json answer = tablet->State()["services"]["online"]["lastRun"];
  EXPECT_EQ(answer["daily"]["rank"], 1) << answer.dump();
}

// The day's ranked attempt started and lost before anything of it was kept (the app killed at once) is not
// spent: no run of it reached the server, which gives the same attempt again, and the entry offers it unplayed.
TEST_F(Online, ADailyAttemptKilledBeforeItWasKeptIsStillToBePlayed) {
  StartClearOfMidnight();
  {
    auto first = Launch("phone", {}, RealUtcNow());
    SignIn(*first);
    ASSERT_TRUE(StepUntil(*first, [](const json& v) { return Settled(v) && v["online"]["daily"].is_object(); }));
  }
  {
    test::SimProcess sim({"--services", server->Url(), "--data", dir.path + "/phone"});
    ASSERT_FALSE(
        sim.StepUntil([](const json& s) { return s["scene"] == "Menu" && s["menu"]["daily"]["state"] == "ranked"; })
            .is_null());
    sim.Press("MenuController.daily");
    // a question before the ranked try starts, when there is one, is answered yes
    json s = sim.StepUntil([](const json& n) {
      return n["scene"] == "GamePlay" ||
             (n["ui"].contains("YesNoController.yes") && n["ui"]["YesNoController.yes"]["visible"] == true);
    });
    ASSERT_FALSE(s.is_null());
    if (s["scene"] != "GamePlay") sim.Press("YesNoController.yes");
    ASSERT_FALSE(sim.StepUntil([](const json& n) { return n["scene"] == "GamePlay"; }).is_null());
    sim.Step(60);
    ASSERT_EQ(sim.State()["services"]["online"]["daily"]["played"], true);
    sim.Kill(); // before the game was ever kept
  }
  auto next = Launch("phone", {}, RealUtcNow());
  SignIn(*next);
  ASSERT_TRUE(StepUntil(*next, [](const json& v) { return v["online"]["daily"]["played"] == false; }))
      << next->State()["services"]["online"].dump() << ErrorLines(*next);
  next->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(next->State()["menu"]["daily"]["state"], "ranked");
  json ui = next->State()["ui"];
  EXPECT_EQ(ui["MenuController.dailyStatus"]["text"], "Not played today");
  EXPECT_EQ(ui["MenuController.dailyLabel"]["text"], "Daily game");
}

// A chosen name is the player's on the boards; one another player has (ignoring case) and one that breaks the
// server's rules are refused with the server's reason, and the name stays as it was.
TEST_F(Online, APlayerChoosesANameAndHearsWhyOneIsRefused) {
  auto phone = Launch("phone");
  SignIn(*phone);
  ASSERT_TRUE(StepUntil(*phone, Settled));
  auto tablet = Launch("tablet");
  SignIn(*tablet);
  ASSERT_TRUE(StepUntil(*tablet, Settled));
  auto choose = [](headless::Simulator& sim, const std::string& name) {
    std::pair<std::string, std::string> answer{"", "no answer"};
    dynamic_cast<online::ServerGameServices&>(*sim.GetPlatform().services)
        .ChooseName(name, [&](std::string stored, std::string error) {
          answer = {stored, error};
        });
    EXPECT_TRUE(StepUntil(sim, [&](const json&) { return answer.second != "no answer"; }));
    return answer;
  };
  EXPECT_EQ(choose(*phone, "  Lily   Pad "), std::make_pair(std::string("Lily Pad"), std::string()));
  EXPECT_EQ(phone->State()["services"]["online"]["name"], "Lily Pad");
  std::string before = tablet->State()["services"]["online"]["name"];
  EXPECT_EQ(choose(*tablet, "LILY PAD"), std::make_pair(std::string(), std::string("taken")));
  auto invalid = choose(*tablet, std::string("Lily\xE2\x80\x8BPad")); // a zero-width space inside
  EXPECT_EQ(invalid.first, "");
  EXPECT_FALSE(invalid.second.empty());
  EXPECT_NE(invalid.second, "taken");
  EXPECT_EQ(tablet->State()["services"]["online"]["name"], before);
}

// The daily game from the menu: kept on the device at sign-in, the same seed for every player, its first
// attempt ranked on the day's board (the entry then shows the rank), later ones practice and said to be
// before they start; kept, it plays offline and ranks once sent; never fetched, it needs a connection.
TEST_F(Online, TheDailyGameFromTheMenuRanksItsFirstAttemptOnTheDaysBoard) {
  auto text = &UiText;
  auto press = &PressOn;
  auto kept = [](const json& v) { return v["online"]["daily"].is_object(); };
  std::vector<std::string> marks; // what each attempt's game says of itself under its top bar
  // Plays the attempt the entry starts for idleFrames, leaves it, and waits for the server's answer to it. Each
  // attempt idles for a different time: the same inputs on the day's seed would be the same game, which the server
  // keeps as its first sender's.
  auto playDaily = [&](headless::Simulator& sim, int sentBefore, int idleFrames) {
    for (int i = 0; i < 120 && sim.State()["scene"] != "GamePlay"; ++i) sim.Step(1);
    EXPECT_EQ(sim.State()["scene"], "GamePlay");
    marks.push_back(text(sim, "GameManager.dailyMark"));
    sim.Step(idleFrames);
    LeaveTheGame(sim);
    json game = json::parse(replay::WriteReplay(sim.GetApp().Recorder().Current()));
    EXPECT_TRUE(StepUntil(
        sim, [&](const json& v) { return v["online"]["sentRuns"] == sentBefore + 1 && Settled(v); }, 60 * 60))
        << sim.State()["services"].dump() << ErrorLines(sim);
    sim.Step(MenuController::DailyLookFrames);
    return game;
  };
  StartClearOfMidnight();
  const std::string day = Leaderboards::DateText(RealUtcNow());
  auto phone = Launch("phone", {}, RealUtcNow());
  SignIn(*phone);
  ASSERT_TRUE(StepUntil(*phone, [&](const json& v) { return Settled(v) && kept(v); })) << ErrorLines(*phone);
  phone->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(text(*phone, "MenuController.dailyLabel"), "Daily game");
  EXPECT_EQ(text(*phone, "MenuController.dailyStatus"), "Not played today");
  EXPECT_EQ(text(*phone, "MenuController.dailyNext").rfind("Next in ", 0), 0u);

  press(*phone, "MenuController.daily");
  press(*phone, "YesNoController.yes"); // "Start" the ranked try
  json ranked = playDaily(*phone, 0, 100);
  ASSERT_TRUE(ranked.contains("ticket"));
  json answer = phone->State()["services"]["online"]["lastRun"];
  EXPECT_EQ(answer["daily"], json({{"day", day}, {"rank", 1}})) << answer.dump();
  // ranked on the day's board only: the device's all-time boards take none of it
  EXPECT_EQ(phone->State()["services"]["leaderboards"], json::object());
  EXPECT_EQ(text(*phone, "MenuController.dailyLabel"), "Practice");
  EXPECT_EQ(text(*phone, "MenuController.dailyStatus"), "Rank 1 today");

  // the daily board, from the entry's line: the player is on it
  press(*phone, "MenuController.dailyBoard");
  ASSERT_TRUE(StepUntil(
      *phone, [&](const json&) { return text(*phone, "Leaderboard.day") != "(hidden)"; }, 120));
  EXPECT_EQ(text(*phone, "Leaderboard.day"), "Daily game of " + text::English().Day(day));
  EXPECT_EQ(text(*phone, "Leaderboard.rows[0].name"), phone->State()["services"]["online"]["name"]);
  EXPECT_EQ(text(*phone, "Leaderboard.note"), "Last game ranked: score " +
                                                  text::English().Number(answer["rankedScore"].get<std::int64_t>()) +
                                                  ", level " + answer["rankedLevel"].dump() + ", daily #1");
  press(*phone, "Leaderboard.close");

  // a later attempt is practice, and the player is told before it starts
  press(*phone, "MenuController.daily");
  EXPECT_EQ(phone->State()["scene"], "Menu");
  EXPECT_EQ(text(*phone, "YesNoController.titleLabel"), "Practice");
  press(*phone, "YesNoController.yes");
  json practice = playDaily(*phone, 1, 140);
  EXPECT_EQ(practice["seed"], ranked["seed"]);
  EXPECT_NE(practice["ticket"], ranked["ticket"]);
  EXPECT_EQ(phone->State()["services"]["online"]["lastRun"]["ranked"], false);
  EXPECT_EQ(phone->State()["services"]["leaderboards"], json::object());
  EXPECT_EQ(marks, (std::vector<std::string>{"TODAY'S GAME · RANKED TRY", "TODAY'S GAME · PRACTICE"}));
  EXPECT_EQ(text(*phone, "MenuController.dailyStatus"), "Rank 1 today");
  press(*phone, "MenuController.leaderboard");
  ASSERT_TRUE(StepUntil(
      *phone, [&](const json&) { return text(*phone, "Leaderboard.note") != "(hidden)"; }, 120));
  EXPECT_EQ(text(*phone, "Leaderboard.note"), "Last game: not ranked (a practice game)");
  press(*phone, "Leaderboard.close");
  phone.reset();

  // offline: practice needs a connection
  {
    auto sim = Launch("phone", {"net-down"}, RealUtcNow());
    SignIn(*sim);
    sim->Step(MenuController::DailyLookFrames);
    EXPECT_EQ(text(*sim, "MenuController.dailyStatus"), "Rank 1 today");
    press(*sim, "MenuController.daily");
    press(*sim, "YesNoController.yes");
    sim->Step(10);
    EXPECT_EQ(sim->State()["scene"], "Menu");
    EXPECT_EQ(text(*sim, "MessageController.descLabel").rfind("Practice needs a connection", 0), 0u)
        << sim->State()["ui"].dump();
  }

  // another player's daily game is the same game; kept at an online sign-in, it plays offline and ranks once sent
  {
    auto tablet = Launch("tablet", {}, RealUtcNow());
    SignIn(*tablet);
    ASSERT_TRUE(StepUntil(*tablet, [&](const json& v) { return Settled(v) && kept(v); }));
  }
  auto tablet = Launch("tablet", {"net-down"}, RealUtcNow());
  SignIn(*tablet);
  tablet->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(text(*tablet, "MenuController.dailyStatus"), "Not played today");
  press(*tablet, "MenuController.daily");
  press(*tablet, "YesNoController.yes");
  for (int i = 0; i < 60 && tablet->State()["scene"] != "GamePlay"; ++i) tablet->Step(1);
  tablet->Step(180);
  LeaveTheGame(*tablet);
  EXPECT_EQ(json::parse(replay::WriteReplay(tablet->GetApp().Recorder().Current()))["seed"], ranked["seed"]);
  tablet->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(text(*tablet, "MenuController.dailyStatus"), "Played: still to be sent");
  tablet->Handle({{"cmd", "fault"}, {"name", "net-down"}, {"on", false}});
  ASSERT_TRUE(StepUntil(
      *tablet, [](const json& v) { return v["online"]["sentRuns"] == 1 && Settled(v); }, 60 * 120))
      << ErrorLines(*tablet);
  EXPECT_EQ(tablet->State()["services"]["online"]["lastRun"]["daily"]["rank"].is_number_integer(), true)
      << tablet->State()["services"]["online"]["lastRun"].dump();
  tablet->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(text(*tablet, "MenuController.dailyStatus").rfind("Rank ", 0), 0u);

  // a device that never fetched it, offline: the entry says it needs a connection
  auto laptop = Launch("laptop", {"net-down"}, RealUtcNow());
  SignIn(*laptop);
  press(*laptop, "MenuController.daily");
  laptop->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(text(*laptop, "MenuController.dailyStatus"), "Needs a connection");
  EXPECT_EQ(laptop->State()["scene"], "Menu");
}

// On a fresh install the daily entry asks before an account is made: declined, the server sees no one;
// agreed, the player is signed in and, once the day's game has come, it starts.
TEST_F(Online, TheDailyEntryAsksBeforeSigningInAndThenStartsTheDaysGame) {
  StartClearOfMidnight();
  auto phone = Launch("phone", {}, RealUtcNow());
  phone->Step(MenuController::DailyLookFrames);
  EXPECT_EQ(UiText(*phone, "MenuController.dailyStatus"), "Sign in to play");
  PressOn(*phone, "MenuController.daily");
  EXPECT_EQ(UiText(*phone, "YesNoController.descLabel"), text::English().Get(MenuController::DailySignInText));
  PressOn(*phone, "YesNoController.no");
  phone->Step(30);
  json services = phone->State()["services"];
  EXPECT_EQ(services["signedIn"], false);
  EXPECT_TRUE(services["online"]["player"].is_null()) << services.dump();
  EXPECT_EQ(phone->State()["scene"], "Menu");

  PressOn(*phone, "MenuController.daily");
  PressOn(*phone, "YesNoController.yes");
  // once the day's game has come, its one ranked try is said before it starts
  ASSERT_TRUE(StepUntil(*phone, [&](const json&) {
    return UiText(*phone, "YesNoController.titleLabel") == text::English().Get(MenuController::RankedTryTitle);
  })) << ErrorLines(*phone);
  PressOn(*phone, "YesNoController.yes");
  ASSERT_TRUE(StepUntil(*phone, [&](const json&) { return phone->State()["scene"] == "GamePlay"; }))
      << ErrorLines(*phone);
  services = phone->State()["services"];
  EXPECT_EQ(services["signedIn"], true);
  EXPECT_FALSE(services["online"]["player"].is_null());
  json game = json::parse(replay::WriteReplay(phone->GetApp().Recorder().Current()));
  EXPECT_FALSE(game.value("ticket", std::string()).empty()) << "the day's game carries its ticket";
}
