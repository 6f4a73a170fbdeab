#include "web/WebGame.h"
#include "PondleVersion.h"
#include "app/AccessibleControls.h"
#include "app/ReplayPlayer.h"
#include "app/RunUploadHeaders.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"
#include "text/Languages.h"
#include "ui/LeaderboardPanel.h"
#include "web/StorageKeyValueStore.h"
#include "web/WebBridge.h"
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <emscripten.h>

namespace pondle::web {

// How long the page's start-up screen may cover a start-up scene that waits for the documents.
static constexpr double StartScreenMs = 1500;

WebGame::WebGame() : random_(std::uint32_t(pondle_js_seed())), app_(PONDLE_VERSION) {
  bundle_ = {&clock_, &random_, &prefs_, &log_, &audio_, &remoteConfig_, &services_, &app_, &textEntry_};
  UseServer();
  game_ = std::make_unique<App>(bundle_);
  // Fetches and storage complete on the page's event loop; they reach the game between ticks.
  game_->betweenTicks = [this] { mainThread_.Pump([this](const std::string& what) { guard_.Failed(what); }); };
  // Every game is recorded; the last few are kept in the page's storage.
  game_->onGameRecorded = [this](const replay::Replay& r) { shelf_.Keep(replay::WriteReplay(r)); };
  // A game that may still be revived at its game-over board is kept as it stands there, to be continued at the
  // next launch; one that cannot go on is no game to continue.
  game_->onGameOver = [this](const replay::Replay&, bool mayGoOn) {
    if (mayGoOn)
      shelf_.KeepOpen(replay::WriteReplay(game_->Recorder().Current()));
    else
      shelf_.DropOpen();
  };
  // A game cut short by a reload or a closed page is offered back at the next Play.
  if (auto open = shelf_.Open()) {
    replay::ReadResult read = replay::ReadReplay(*open);
    if (read.replay) game_->OfferSavedGame(std::move(*read.replay));
    if (!game_->HasSavedGame()) {
      if (!read.replay) log_.Error("Continue: the game kept in this browser does not read: " + read.error);
      shelf_.DropOpen();
    }
  }
  game_->onSavedGameDeclined = [this](const replay::Replay&) { shelf_.DropOpen(); };
  services_.showScreen = [this](const std::vector<online::DeviceGameServices::Board>&) {
    auto& ids = PlayServiceController::GetInstance();
    LeaderboardPanel::Show(game_->GetEngine(), online::Leaderboards::FromReports(services_.Reports(), clock_.NowTicks(),
                                                                                 ids.leaderboard_score_ranking,
                                                                                 ids.leaderboard_level_ranking));
  };
  FitScreen();
  audio_.HoldMusic(true);
  if (char* languages = pondle_js_languages()) {
    std::vector<std::string> preferred;
    std::string list = languages;
    std::free(languages);
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t comma = std::min(list.find(',', at), list.size());
      if (comma > at) preferred.push_back(list.substr(at, comma - at));
      at = comma + 1;
    }
    game_->SetDeviceLanguages(std::move(preferred));
  }
  // The module holds English's texts alone; the page fetched the player's catalogue while the module loaded.
  if (char* early = pondle_js_early_catalogue()) {
    std::string taken = early;
    std::free(early);
    std::size_t newline = taken.find('\n');
    if (newline != std::string::npos) TakeCatalogue(taken.substr(0, newline), taken.substr(newline + 1));
  }
  game_->onLanguageChanged = [this] {
    languageChosenHere_ = appStarted_;
    ShowPageTexts();
    FetchMissingTexts();
  };
  game_->SetDeviceReducedMotion(pondle_js_reduced_motion() != 0);
  game_->Start("Splash");
  appStarted_ = true;
  pondle_js_set_reduced_motion(game_->GetEngine().ReduceMotion() ? 1 : 0);
}

void WebGame::ShowPageTexts() {
  // The page's screens (turn the phone, goodbye, stopped, the update bar) say what they say in the game's language.
  const text::Catalogue& texts = game_->Language();
  nlohmann::json page = text::Object({{"@lang", texts.Tag()}});
  for (const auto& [id, message] : text::English().Texts())
    if (id.rfind("page.", 0) == 0) page[id] = texts.Get(id);
  pondle_js_page_texts(page.dump().c_str());
}

void WebGame::FetchMissingTexts() {
  const text::Catalogue& language = game_->Language();
  if (text::HasTexts(language) || !cataloguesAsked_.insert(language.Tag()).second) return;
  pondle_js_fetch_catalogue(language.Tag().c_str());
}

bool WebGame::TakeCatalogue(const std::string& tag, const std::string& json) {
  std::string why;
  std::vector<std::string> problems;
  bool taken = text::BuiltinLanguageSet().Take(tag, json, why, &problems);
  for (const std::string& problem : problems) log_.Error("texts: " + problem);
  if (!taken) log_.Error("texts/" + tag + ".json does not read (" + why + "): its texts show in English");
  return taken;
}

void WebGame::CatalogueArrived(const std::string& tag, const char* json) {
  cataloguesAsked_.erase(tag);
  if (!json) {
    log_.Error("texts/" + tag + ".json did not come: its texts show in English");
    return;
  }
  if (!TakeCatalogue(tag, json) || game_->Language().Tag() != tag) return;
  // Texts already drawn stay as they were until set again: the page's own at once, and the menu opened again
  // (with its settings panel when the language was just chosen there). Another scene reads them when built.
  ShowPageTexts();
  if (game_->GetEngine().SceneName() != "Menu") return;
  if (languageChosenHere_)
    game_->ChooseLanguage(game_->Language());
  else
    game_->GetEngine().OpenScene("Menu");
}

std::string WebGame::StopMessage() const { return game_->Language().Get("page.stopped.text"); }

void WebGame::UseServer() {
  char* found = pondle_js_services_url();
  std::string url = found ? found : "";
  std::free(found);
  if (url.empty()) return;
  auto transport = std::make_unique<FetchTransport>(url, mainThread_);
  transport_ = transport.get();
  server_ = std::make_unique<online::ServerGameServices>(
      std::move(transport), std::make_unique<StorageKeyValueStore>("pondle.net."), mainThread_, clock_, log_,
      [] { return std::uint32_t(pondle_js_seed()); }); // the page's crypto source
  server_->showScreen = [this](const online::Leaderboards& boards) {
    LeaderboardPanel::Show(game_->GetEngine(), boards);
  };
  server_->otherVersion = [](const std::string& version) { pondle_js_offer_update(version.c_str()); };
  server_->runUploadHeaders = RunUploadHeaders;
  bundle_.services = server_.get();
  log_.Info("Game services: the game's server at " + url);
}

void WebGame::FitScreen() {
  float v[8] = {};
  pondle_js_viewport(v);
  float width = std::max(v[0], 1.0f), height = std::max(v[1], 1.0f);
  pixelRatio_ = v[2] > 0 ? v[2] : 1;
  // the safe area, then the largest area inside it of a shape the layout adapts to, centred
  float left = v[6], top = v[3];
  float safeW = std::max(width - v[4] - v[6], 1.0f), safeH = std::max(height - v[3] - v[5], 1.0f);
  float w = safeW, h = safeH;
  if (w / h > App::WidestAspect)
    w = std::floor(h * App::WidestAspect);
  else if (w / h < App::NarrowestAspect)
    h = std::floor(w / App::NarrowestAspect);
  engine::Rect area{std::floor(left + (safeW - w) / 2), std::floor(top + (safeH - h) / 2), w, h};
  // A phone held sideways would leave the texts too small to read: it is asked to turn instead.
  bool turn = safeW > safeH && App::UiScaleFor({w, h}) * App::SmallestFontUnits < App::SmallestTextPixels;
  if (turn != turned_) {
    turned_ = turn;
    pondle_js_show_turn(turn ? 1 : 0);
  }
  if (area == area_) return;
  area_ = area;
  textEntry_.SetOrigin(area.x, area.y);
  game_->SetScreen({area.w, area.h});
}

void WebGame::Frame(double nowMs) {
  double dt = lastMs_ < 0 ? 0 : std::max(0.0, (nowMs - lastMs_) / 1000.0);
  if (lastMs_ >= 0 && intervalMs_.size() < 100000) intervalMs_.push_back(float(nowMs - lastMs_));
  lastMs_ = nowMs;
  if (hidden_ || app_.QuitRequested()) return;
  FitScreen();
  if (turned_) return; // the game waits while the phone is asked to turn
  double t0 = emscripten_get_now();
  // Fixed ticks: the time since the last frame runs the ticks due (a bounded number after a stall);
  // a frame with none due draws the same state again.
  if (!watched_)
    game_->Advance(dt);
  else if (watchTick_ < watched_->result.ticks && game_->Recorder().Recording())
    game_->Advance(dt * watchSpeed_);
  // The game running is kept every so often too: a page may be closed without being hidden first.
  const replay::Recorder& recorder = game_->Recorder();
  if (!watched_ && game_->GameInProgress() && recorder.Tick() / KeepOpenTicks != keptAt_ / KeepOpenTicks)
    shelf_.KeepOpen(replay::WriteReplay(recorder.Current()));
  keptAt_ = recorder.Recording() ? recorder.Tick() : 0;
  double t1 = emscripten_get_now();
  if (app_.QuitRequested()) return;
  // The page's start-up screen (the download's progress) stays over the start-up scene while that only
  // waits for the documents; drawing it would cost more than the wait. It shows once it lasts longer.
  if (startMs_ < 0) startMs_ = nowMs;
  bool waiting = !started_ && game_->GetEngine().SceneName() == "Splash" && nowMs - startMs_ < StartScreenMs;
  if (!waiting && !started_) {
    started_ = true;
    pondle_js_start_screen(0);
  }
  if (!waiting) renderer_.Draw(game_->GetEngine(), area_, pixelRatio_);
  PublishControls();
  if (bool still = game_->GetEngine().ReduceMotion(); still != motionStilled_) {
    motionStilled_ = still;
    pondle_js_set_reduced_motion(still ? 1 : 0);
  }
  if (std::string said = announcer_.Update(game_->GetEngine(), dt); !said.empty()) pondle_js_announce(said.c_str());
  double t2 = emscripten_get_now();
  if (frameMs_.size() < 100000) {
    frameMs_.push_back(float(t1 - t0));
    drawMs_.push_back(float(t2 - t1));
  }
  if (menuShown_ && menuFrames_ < 2 && ++menuFrames_ == 2) audio_.HoldMusic(false); // the next frame
  if (!menuShown_ && game_->GetEngine().SceneName() == "Menu") {
    menuShown_ = true;
    pondle_js_mark("pondle-menu-drawn");
  }
}

void WebGame::Pointer(int kind, float x, float y) {
  engine::Vec2 p{x - area_.x, y - area_.y};
  engine::Engine& engine = game_->GetEngine();
  if (kind == 0)
    engine.PointerDown(p);
  else if (kind == 1)
    engine.PointerMove(p);
  else
    engine.PointerUp(p);
}

void WebGame::PublishControls() {
  nlohmann::json list = nlohmann::json::array();
  if (started_ && !turned_)
    for (auto& c : ReachableControls(game_->GetEngine())) {
      const char* role = c.role == AccessibleControl::Role::Switch     ? "switch"
                         : c.role == AccessibleControl::Role::CheckBox ? "checkbox"
                                                                       : "button";
      list.push_back(text::Object({{"name", c.name},
                                   {"label", c.label},
                                   {"role", role},
                                   {"on", c.on},
                                   {"rect", {c.rect.x + area_.x, c.rect.y + area_.y, c.rect.w, c.rect.h}},
                                   {"dialog", c.dialog},
                                   {"inDialog", c.inDialog}}));
    }
  std::string text = list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text == controlsSent_) return;
  controlsSent_ = std::move(text);
  pondle_js_controls(controlsSent_.c_str());
}

void WebGame::Press(const std::string& name) {
  if (!watched_) game_->GetEngine().PressControl(name);
}

void WebGame::Escape() {
  if (watched_) return;
  std::string name = EscapeControl(ReachableControls(game_->GetEngine()));
  if (!name.empty()) game_->GetEngine().PressControl(name);
}

void WebGame::SetHidden(bool hidden) {
  game_->SetPageHidden(hidden);
  // A page hidden may never come back: the game running so far is kept.
  if (hidden && game_->GameInProgress()) shelf_.KeepOpen(replay::WriteReplay(game_->Recorder().Current()));
  hidden_ = hidden;
  lastMs_ = -1; // the first frame back counts no time
}

void WebGame::KeepGame() {
  if (watched_ || !game_->GameInProgress()) return;
  shelf_.KeepOpen(replay::WriteReplay(game_->Recorder().Current()));
  game_->KeepGameInProgress();
}

std::string WebGame::State() {
  snapshot::SnapshotExtras extras;
  for (auto& line : log_.TakeNew()) extras.log.push_back({line.error, line.text});
  extras.sounds = audio_.TakeHeard();
  extras.vibrations = app_.TakeVibrations();
  extras.services =
      server_ ? server_->View(PlayServiceController::SaveName) : services_.View(PlayServiceController::SaveName);
  text::Put(extras.services, "quitRequested", app_.QuitRequested());
  text::Put(extras.services, "openedUrls", app_.OpenedUrls());
  nlohmann::json snap = snapshot::TakeSnapshot(game_->GetEngine(), extras);
  // positions a player touches are page positions: move them by the game area's corner
  auto moved = [](nlohmann::json& value, float by) { value = value.get<float>() + by; };
  if (auto ui = snap.find("ui"); ui != snap.end() && ui->is_object())
    for (auto& element : *ui)
      if (auto rect = element.find("rect"); rect != element.end() && rect->is_array() && rect->size() == 4) {
        moved((*rect)[0], area_.x);
        moved((*rect)[1], area_.y);
      }
  if (auto board = snap.find("board"); board != snap.end() && board->is_object() && board->contains("dots"))
    for (auto& dot : (*board)["dots"])
      if (dot.contains("sx") && dot.contains("sy")) {
        moved(dot["sx"], area_.x);
        moved(dot["sy"], area_.y);
      }
  nlohmann::json area = nlohmann::json::array();
  for (float v : {area_.x, area_.y, area_.w, area_.h}) area.push_back(v);
  text::Put(snap, "area", std::move(area));
  text::Put(snap, "turnPhone", turned_);
  return snap.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string WebGame::Replay(int which) {
  if (which == 0) return shelf_.Last().value_or("null");
  if (which == 1) return game_->Recorder().Recording() ? replay::WriteReplay(game_->Recorder().Current()) : "null";
  if (which == 3) return replay::WriteReplay(game_->Recorder().Current());
  return shelf_.Open().value_or("null");
}

std::string WebGame::Watch(const std::string& text, int speed) {
  replay::ReadResult read = replay::ReadReplay(text);
  if (!read.replay) return read.error;
  // The game in the page gives way to the replay: its pending completions are never delivered, so nothing
  // it had asked for lands in the watched game.
  bool still = game_ && game_->GetEngine().ReduceMotion(); // the watcher's choice of less motion, not the replay's
  game_.reset();
  watched_ = std::make_unique<replay::Replay>(std::move(*read.replay));
  DataManager& data = DataManager::GetInstance();
  LoadDocuments([&](const std::string& key) { return watched_->documents[key]; }, log_);
  data.extraStep = data.ExtraStepFor(watched_->budget);
  watchPrefs_ = std::make_unique<platform::MemoryPrefs>();
  watchPrefs_->SetInt("Tips", watched_->tips ? 1 : 0);
  watchBundle_ = bundle_;
  watchBundle_.prefs = watchPrefs_.get();
  watchBundle_.remoteConfig = nullptr;
  watchBundle_.services = nullptr;
  playback_ = std::make_unique<replay::Playback>(*watched_);
  watchSpeed_ = std::clamp(speed, 1, App::MaxTicksPerAdvance);
  watchTick_ = 0;
  game_ = std::make_unique<App>(watchBundle_);
  game_->SetDeviceReducedMotion(still);
  game_->SetStartLevel(watched_->startLevel);
  game_->SetNextGameSeed(watched_->seed);
  game_->betweenTicks = [this] { playback_->Feed(game_->GetEngine(), ++watchTick_); };
  area_ = {0, 0, 0, 0}; // lays the new app out
  FitScreen();
  game_->Start("GamePlay");
  started_ = true;
  pondle_js_start_screen(0);
  return {};
}

std::string WebGame::Verify(const std::string& text) {
  // The native verifier's work, done by the web build's own code.
  replay::ReadResult read = replay::ReadReplay(text);
  if (!read.replay) return text::Object({{"error", read.error}}).dump();
  ReplayOutcome outcome = PlayReplay(*read.replay);
  nlohmann::json checkpoints = nlohmann::json::array();
  for (auto& c : outcome.checkpoints) checkpoints.push_back(text::Pair(c.tick, replay::HashToHex(c.hash)));
  return text::Object({{"error", outcome.error},
                       {"score", outcome.result.score},
                       {"level", outcome.result.level},
                       {"steps", outcome.result.steps},
                       {"ticks", outcome.result.ticks},
                       {"end", outcome.result.end},
                       {"checkpoints", checkpoints},
                       {"verified", outcome.Verified()},
                       {"firstDifference",
                        outcome.firstDifference ? nlohmann::json(*outcome.firstDifference) : nlohmann::json()}})
      .dump();
}

std::string WebGame::Timings() {
  nlohmann::json out = text::Object(
      {{"frame", frameMs_}, {"draw", drawMs_}, {"interval", intervalMs_}, {"textures", renderer_.TextureCount()}});
  intervalMs_.clear();
  frameMs_.clear();
  drawMs_.clear();
  return out.dump();
}

} // namespace pondle::web
