#include "headless/Simulator.h"
#include "app/AccessibleControls.h"
#include "app/RunUploadHeaders.h"
#include "app/scenes/SoundTemplate.h"
#include "data/Documents.h"
#include "engine/Camera.h"
#include "headless/DirectoryDocuments.h"
#include "headless/FaultInjectingServices.h"
#include "headless/FileKeyValueStore.h"
#include "headless/HttpDocuments.h"
#include "online/Leaderboards.h"
#include "online/ServerGameServices.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"
#include "snapshot/Snapshot.h"
#include "text/Utf8.h"
#include "ui/LeaderboardPanel.h"
#include <cstddef>
#include <random>
#include <utility>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace pondle::headless {

using nlohmann::json;

Simulator::Simulator(SimOptions options) : options_(std::move(options)) {
  platform_.random.Seed(options_.seed);
  if (options_.now) platform_.clock.Set(*options_.now);
  if (!options_.dataDir.empty())
    platform_.prefs = std::make_unique<platform::MemoryPrefs>(options_.dataDir + "/prefs.txt", &platform_.log);
  auto remoteConfig = std::make_unique<WorkerRemoteConfig>(options_.content.rfind("http://", 0) == 0
                                                               ? HttpDocuments(options_.content)
                                                               : DirectoryDocuments(options_.content),
                                                           &platform_.log);
  remoteConfig->SetFaults(options_.faults);
  remoteConfig_ = remoteConfig.get();
  platform_.remoteConfig = std::move(remoteConfig);
  if (options_.services.empty()) {
    auto store = std::make_unique<SqliteKeyValueStore>(options_.dataDir.empty() ? std::string()
                                                                                : options_.dataDir + "/services.sqlite",
                                                       platform_.clock, platform_.log);
    auto services = std::make_unique<FaultInjectingServices>(std::move(store), platform_.mainThread, platform_.clock,
                                                             platform_.log, options_.faults);
    services->Model().showScreen = [this, &model = services->Model()](const std::vector<online::ReportedBoard>&) {
      auto& ids = PlayServiceController::GetInstance();
      LeaderboardPanel::Show(app_->GetEngine(), online::Leaderboards::FromReports(
                                                    model.Reports(), platform_.clock.NowTicks(),
                                                    ids.leaderboard_score_ranking, ids.leaderboard_level_ranking));
    };
    platform_.services = std::move(services);
  } else {
    auto transport = std::make_unique<HttplibTransport>(options_.services, platform_.mainThread);
    transport_ = transport.get();
    for (const auto& fault : options_.faults)
      if (HttplibTransport::IsFault(fault)) transport_->SetFault(fault, true);
    auto store =
        std::make_unique<FileKeyValueStore>(options_.dataDir.empty() ? std::string() : options_.dataDir + "/online");
    auto services = std::make_unique<online::ServerGameServices>(
        std::move(transport), std::move(store), platform_.mainThread, platform_.clock, platform_.log,
        [device = std::make_shared<std::random_device>()] { return std::uint32_t((*device)()); });
    services->showScreen = [this](const online::Leaderboards& boards) {
      LeaderboardPanel::Show(app_->GetEngine(), boards);
    };
    services->runUploadHeaders = RunUploadHeaders;
    platform_.services = std::move(services);
  }
  bundle_ = platform_.Bundle();
  app_ = std::make_unique<App>(bundle_);
  if (options_.startLevel > 0) app_->SetStartLevel(options_.startLevel);
  app_->SetDeviceLanguages(options_.languages);
  app_->SetDeviceReducedMotion(options_.reduceMotion);
  if (options_.gameSeed) app_->SetNextGameTicket(options_.ticket, *options_.gameSeed);
  app_->betweenTicks = [this] { BetweenTicks(); };
  app_->onGameRecorded = [this](const replay::Replay& r) {
    DropOpenGame();
    if (!options_.record.empty()) WriteRecord(r, options_.record);
  };
  // A game that may still be revived at its game-over board is kept as it stands there, to be continued at the
  // next launch; one that cannot go on is no game to continue.
  app_->onGameOver = [this](const replay::Replay&, bool mayGoOn) {
    if (mayGoOn)
      KeepOpenGame();
    else
      DropOpenGame();
  };
  OfferOpenGame();
  if (!options_.scene.empty() && options_.scene != "Splash") PrepareWithoutStartUp();
  app_->Start(options_.scene.empty() ? "Splash" : options_.scene);
}

// Does what start-up would have done before the scene opens: loads the documents straight from the
// remote configuration and makes the sound object.
void Simulator::PrepareWithoutStartUp() {
  auto& config = *platform_.remoteConfig;
  config.Fetch(0, nullptr);
  remoteConfig_->WaitIdle();
  config.Activate(nullptr);
  remoteConfig_->WaitIdle();
  LoadDocuments([&](const std::string& key) { return config.GetString(key); }, platform_.log);
  if (!SoundController::Instance) app_->GetEngine().Instantiate(scenes::SoundTemplate());
}

Simulator::~Simulator() {
  // A game still running when the simulator ends is written as far as it went.
  if (!options_.record.empty() && app_->Recorder().Recording())
    WriteRecord(app_->Recorder().Current(), options_.record);
  // So is the game kept under --data, to be offered at the next launch, and the services' copy of it, to be
  // sent as far as it went when it is not continued.
  KeepOpenGame();
  app_->KeepGameInProgress();
  // The configuration's work held since the last tick stays held: its worker drops it when it stops. Released
  // here, it would run on into the start-up's completions while the app and the configuration are destroyed.
}

void Simulator::Step(int frames) {
  for (int i = 0; i < frames; ++i) {
    // A frame of 1/fps s runs the ticks that fall due in it, counted exactly in whole numbers.
    std::int64_t due =
        (frames_ + 1) * App::TicksPerSecond / options_.fps - frames_ * App::TicksPerSecond / options_.fps;
    ++frames_;
    for (std::int64_t t = 0; t < due && !guard_.Stopped(); ++t)
      guard_.Frame([this] {
        app_->Tick();
        const replay::Recorder& recorder = app_->Recorder();
        if (recorder.Tick() > 0 && recorder.Tick() % KeepOpenTicks == 0) KeepOpenGame();
      });
    if (std::string said = announcer_.Update(app_->GetEngine(), 1.0 / options_.fps); !said.empty())
      announced_.push_back(std::move(said));
  }
}

void Simulator::BetweenTicks() {
  // The configuration's worker runs only between ticks, and everything it was asked during the last
  // tick completes before the next: a run of the same commands is then alike tick for tick whatever
  // the threads' timing.
  remoteConfig_->Hold(false);
  remoteConfig_->WaitIdle();
  remoteConfig_->Hold(true);
  // The server's answers to requests of the last tick arrive before the next one, for the same reason.
  if (transport_) transport_->WaitIdle();
  platform_.mainThread.Pump([this](const std::string& what) { guard_.Failed(what); });
}

std::string Simulator::OpenGamePath() const {
  return options_.dataDir.empty() ? std::string() : options_.dataDir + "/" + OpenGameFile;
}

void Simulator::OfferOpenGame() {
  std::string path = OpenGamePath();
  if (path.empty() || !std::filesystem::exists(path)) return;
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  replay::ReadResult read = replay::ReadReplay(text);
  if (!read.replay) {
    platform_.log.Error("Continue: " + path + " is no game to continue: " + read.error);
    DropOpenGame();
    return;
  }
  app_->onSavedGameDeclined = [this](const replay::Replay&) { DropOpenGame(); };
  app_->OfferSavedGame(std::move(*read.replay));
  if (!app_->HasSavedGame()) DropOpenGame(); // a finished game is no game to continue
}

void Simulator::KeepOpenGame() {
  std::string path = OpenGamePath();
  if (!path.empty() && app_->GameInProgress()) WriteRecord(app_->Recorder().Current(), path);
}

void Simulator::DropOpenGame() {
  std::string path = OpenGamePath();
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove(path, ec);
}

void Simulator::WriteRecord(const replay::Replay& r, const std::string& path) {
  // Written beside and renamed over, so a reader never sees half a replay.
  std::string temporary = path + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << replay::WriteReplay(r) << '\n';
    if (!out) {
      platform_.log.Error("Replay: could not write " + temporary);
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  if (ec) platform_.log.Error("Replay: could not write " + path + ": " + ec.message());
}

json Simulator::State() {
  snapshot::SnapshotExtras extras;
  for (auto& line : platform_.log.TakeNew()) extras.log.push_back({line.error, line.text});
  extras.sounds = platform_.audio.TakeOneShots();
  extras.vibrations = platform_.app.TakeVibrations();
  if (auto* device = dynamic_cast<FaultInjectingServices*>(platform_.services.get())) {
    extras.services = device->Model().View(PlayServiceController::SaveName);
    extras.services["isLogin"] = PlayServiceController::GetInstance().IsLogin();
  } else if (auto* server = dynamic_cast<online::ServerGameServices*>(platform_.services.get())) {
    extras.services = server->View(PlayServiceController::SaveName);
    extras.services["isLogin"] = PlayServiceController::GetInstance().IsLogin();
  }
  // What the app asked of the device, so a test sees it as it sees the store.
  extras.services["quitRequested"] = platform_.app.quitRequested;
  extras.services["openedUrls"] = platform_.app.openedUrls;
  json snap = snapshot::TakeSnapshot(app_->GetEngine(), extras);
  // What a screen reader would have said since the last snapshot, and the controls it and a keyboard reach.
  snap["announcements"] = std::exchange(announced_, {});
  json controls = json::array();
  for (auto& c : ReachableControls(app_->GetEngine()))
    controls.push_back({{"name", c.name},
                        {"label", c.label},
                        {"role", c.role == AccessibleControl::Role::Switch     ? "switch"
                                 : c.role == AccessibleControl::Role::CheckBox ? "checkbox"
                                                                               : "button"},
                        {"on", c.on},
                        {"rect", {c.rect.x, c.rect.y, c.rect.w, c.rect.h}},
                        {"dialog", c.inDialog ? json(c.dialog) : json()}});
  snap["controls"] = std::move(controls);
  return snap;
}

json Simulator::Pointer(const json& command) {
  if (!command.contains("x") || !command.contains("y") || !command["x"].is_number() || !command["y"].is_number())
    return {{"error", "pointer needs numbers x and y"}};
  bool down = command.value("down", pointerDown_);
  std::string space = command.value("space", std::string("screen"));
  engine::Vec2 p{command["x"].get<float>(), command["y"].get<float>()};
  engine::Engine& engine = app_->GetEngine();
  if (space == "world") {
    engine::Camera* camera = engine.MainCamera();
    if (!camera) return {{"error", "no camera in this scene for world coordinates"}};
    p = camera->WorldToScreenPoint({p.x, p.y, 0});
  } else if (space != "screen") {
    return {{"error", "space must be \"world\" or \"screen\""}};
  }
  if (down && !pointerDown_)
    engine.PointerDown(p);
  else if (!down && pointerDown_)
    engine.PointerUp(p);
  else
    engine.PointerMove(p);
  pointerDown_ = down;
  return {{"pointer", {p.x, p.y}}, {"down", down}};
}

json Simulator::Type(const json& command) {
  // Keys typed into the open text field, as a keyboard would: the game sees them in the next frame.
  platform::MemoryTextEntry& entry = platform_.textEntry;
  if (!entry.OpenField()) return {{"error", "no text field is open"}};
  if (command.contains("text") && !command["text"].is_string()) return {{"error", "type: \"text\" must be a string"}};
  if (command.contains("clear") && !command["clear"].is_boolean())
    return {{"error", "type: \"clear\" must be true or false"}};
  std::string key = command.value("key", std::string());
  if (!key.empty() && key != "Enter" && key != "Escape" && key != "Backspace")
    return {{"error", "type: \"key\" must be \"Enter\", \"Escape\" or \"Backspace\""}};
  if (command.value("clear", false)) entry.Clear();
  // The text is the player's: bytes that are no UTF-8 reach the field as they would from a device, and the
  // field cleans them.
  if (command.contains("text")) entry.Type(command["text"].get<std::string>());
  if (key == "Backspace") entry.Backspace();
  if (key == "Enter") entry.Submit();
  if (key == "Escape") entry.Cancel();
  return {{"typed", entry.TypedText()}};
}

json Simulator::Handle(const json& command) {
  if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string())
    return {{"error", "a command is an object with a string member \"cmd\""}};
  std::string cmd = command["cmd"];
  if (cmd == "step") {
    json frames = command.value("frames", json(1));
    if (!frames.is_number_integer() || frames.get<long long>() < 0 || frames.get<long long>() > 10'000'000)
      return {{"error", "frames must be a whole number from 0 to 10000000"}};
    Step(frames.get<int>());
    if (guard_.Stopped()) return {{"error", guard_.StopMessage()}, {"frame", app_->GetEngine().FrameCount()}};
    return {{"frame", app_->GetEngine().FrameCount()}};
  }
  if (cmd == "pointer") return Pointer(command);
  if (cmd == "press") {
    if (!command.contains("button") || !command["button"].is_string())
      return {{"error", "press needs a string \"button\""}};
    std::string name = command["button"];
    if (!app_->GetEngine().PressControl(name)) return {{"error", "no visible control named " + name}};
    return {{"pressed", name}};
  }
  if (cmd == "escape") {
    // Escape as a keyboard gives it: closes the dialog or panel on top, or asks to leave the game.
    std::string name = EscapeControl(ReachableControls(app_->GetEngine()));
    if (name.empty() || !app_->GetEngine().PressControl(name)) return {{"error", "nothing for Escape to close"}};
    return {{"pressed", name}};
  }
  if (cmd == "clock") {
    if (!command.contains("advance") || !command["advance"].is_number())
      return {{"error", "clock needs a number \"advance\" (seconds)"}};
    if (!platform_.clock.AdvanceSeconds(command["advance"].get<double>()))
      return {{"error", "clock advance must keep the clock between the year 1 and the last 64-bit tick"}};
    return {{"now", platform_.clock.NowTicks()}};
  }
  if (cmd == "fault") {
    // Faults of the game services and of the remote configuration can come and go while the game runs,
    // as a network does.
    if (!command.contains("name") || !command["name"].is_string() || !command.value("on", json(true)).is_boolean())
      return {{"error", "fault needs a string \"name\" and may have a boolean \"on\""}};
    bool on = command.value("on", true);
    std::string name = command["name"];
    if (name.rfind("config-", 0) == 0) {
      remoteConfig_->SetFault(name, on);
      return {{"fault", name}, {"on", on}};
    }
    if (HttplibTransport::IsFault(name)) {
      if (!transport_) return {{"error", "no server (--services) to inject a network fault into"}};
      transport_->SetFault(name, on);
      return {{"fault", name}, {"on", on}};
    }
    auto* store = dynamic_cast<FaultInjectingServices*>(platform_.services.get());
    if (!store) return {{"error", "no local game services to inject a fault into"}};
    store->SetFault(name, on);
    return {{"fault", command["name"]}, {"on", on}};
  }
  if (cmd == "type") return Type(command);
  if (cmd == "state") return State();
  if (cmd == "replay") {
    // The running game's replay as far as it went, else the last game's; null before any game.
    const replay::Replay& r = app_->Recorder().Current();
    if (r.documents.empty() && r.result.ticks == 0) return {{"replay", nullptr}};
    return {{"replay", json::parse(replay::WriteReplay(r))}};
  }
  if (cmd == "quit") {
    quit_ = true;
    return {{"quit", true}};
  }
  return {{"error", "unknown command " + cmd}};
}

// The longest part of a bad line quoted back in its error reply.
static constexpr std::size_t QuotedBytes = 80;

// Cuts `text` to at most `bytes` bytes without splitting a multi-byte character.
static std::string CutAtCharacter(const std::string& text, std::size_t bytes) {
  return std::string(text::CutToBytes(text, bytes));
}

std::string Simulator::HandleLine(const std::string& line) {
  json reply;
  json command = json::parse(line, nullptr, false);
  if (command.is_discarded()) {
    reply = {{"error", "not JSON: " + CutAtCharacter(line, QuotedBytes)}};
  } else {
    // A command of the right shape whose members still surprise a reader gets an error reply, never an
    // exit: every line is answered and the program goes on.
    try {
      reply = Handle(command);
    } catch (const json::exception& e) {
      reply = {{"error", std::string("bad command: ") + e.what()}};
    }
  }
  // The quoted line may hold bytes that are no UTF-8: they become U+FFFD, so every reply is valid UTF-8.
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace pondle::headless
