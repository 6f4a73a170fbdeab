// Hostile documents, then a few hundred frames of play: lines drawn around monsters and across the board, the
// visible controls pressed, the clock moved. The input is a program of two parts:
//   a header      which level set and level to start from, the seed, whether the tutorial shows;
//   edits         up to 8 changes to the documents' JSON (a member or element replaced by a hostile value,
//                 removed or repeated; or a whole document replaced by raw bytes);
//   actions       the rest, one byte picking each action and the bytes after it its arguments.
// PONDLE_FUZZ_STATS=1 prints how often runs reached the bonus stage, a cleared level, the game over board, the
// menu and the start-up scene: a harness that never gets there tests nothing of them. PONDLE_FUZZ_TRACE=1 prints
// each ring's outcome.
#include "FuzzSupport.h"
#include "actors/MobController.h"
#include "app/App.h"
#include "app/MemoryPlatform.h"
#include "app/scenes/SoundTemplate.h"
#include "board/DotMap.h"
#include "board/Dotline.h"
#include "board/Node.h"
#include "board/Path.h"
#include "data/Documents.h"
#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Toggle.h"
#include "game/GameManager.h"
#include "headless/SqliteKeyValueStore.h"
#include "headless/WorkerRemoteConfig.h"
#include "online/DeviceGameServices.h"
#include "services/SoundController.h"
#include "snapshot/Snapshot.h"
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>

using namespace pondle;
using nlohmann::json;

namespace {

// Frames one input may run, so that an input stays quick.
constexpr int FrameBudget = 400;
constexpr int MaxEdits = 8;
// Snapshots one input may take: each costs a walk over every object and takes no frame, so without a bound an
// input of nothing but snapshots ran for seconds (the slowest inputs of a long run; no player can do that).
constexpr int MaxSnapshots = 40;

// The two level sets an input starts from: the tests' small one (5 x 5, a bonus stage after level 2) and the
// shipped one.
const json& BaseDocument(int set, const std::string& key) {
  static std::map<std::string, json> docs[2];
  auto it = docs[set].find(key);
  if (it != docs[set].end()) return it->second;
  std::string path =
      std::string(PONDLE_SOURCE_DIR) + (set == 0 ? "/tests/fixtures/small/" : "/content/") + key + ".json";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return docs[set][key] = json::parse(text.str());
}

// Values a server could send where the documents hold something sound.
json HostileValue(fuzz::ByteReader& in) {
  switch (in.Below(24)) {
  case 0:
    return 0;
  case 1:
    return -1;
  case 2:
    return 1;
  case 3:
    return 3;
  case 4:
    return 100;
  case 5:
    return std::numeric_limits<int>::max();
  case 6:
    return std::numeric_limits<int>::min();
  case 7:
    return 2'000'000'000;
  case 8:
    return 1e300;
  case 9:
    return -1e300;
  case 10:
    return 0.5;
  case 11:
    return -0.25;
  case 12:
    return "";
  case 13:
    return "M01";
  case 14:
    return "R01";
  case 15:
    return "Combo";
  case 16:
    return "Ob01";
  case 17:
    return true;
  case 18:
    return nullptr;
  case 19:
    return json::array();
  case 20:
    return json::object();
  case 21:
    return in.Int32();
  case 22:
    return std::uint64_t(std::numeric_limits<std::uint64_t>::max());
  default:
    return in.Text(in.Below(8));
  }
}

// Walks from the root to a member or element chosen by the input; the root itself when the walk stops at once.
json* Pick(json& root, fuzz::ByteReader& in) {
  json* node = &root;
  for (int depth = 0; depth < 6; ++depth) {
    std::uint8_t b = in.Byte();
    if (b % 5 == 0 && depth > 0) break;
    if (node->is_object() && !node->empty()) {
      auto it = node->begin();
      std::advance(it, b % node->size());
      node = &*it;
    } else if (node->is_array() && !node->empty()) {
      node = &(*node)[b % node->size()];
    } else {
      break;
    }
  }
  return node;
}

void Edit(std::map<std::string, json>& docs, std::map<std::string, std::string>& raw, fuzz::ByteReader& in) {
  std::string key = fuzz::DocumentKeys[in.Below(5)];
  switch (in.Below(8)) {
  case 0:
    raw[key] = in.Text(in.Below(64));
    return; // not a document at all
  case 1: { // an element repeated many times
    json* node = Pick(docs[key], in);
    if (node->is_array() && !node->empty()) {
      json copy = node->back();
      int times = 1 + in.Below(200);
      for (int i = 0; i < times; ++i) node->push_back(copy);
    }
    return;
  }
  case 2: { // a member or element removed
    json* node = Pick(docs[key], in);
    if (node->is_object() && !node->empty())
      node->erase(node->begin());
    else if (node->is_array() && !node->empty())
      node->erase(node->begin() + in.Below(int(node->size())));
    return;
  }
  default:
    *Pick(docs[key], in) = HostileValue(in);
    return;
  }
}

// What runs reached, over the whole fuzzing run.
struct Reached {
  long inputs = 0, play = 0, bonus = 0, cleared = 0, gameOver = 0, menu = 0, splash = 0;
  ~Reached() {
    if (!std::getenv("PONDLE_FUZZ_STATS") || inputs == 0) return;
    auto pct = [&](long n) { return 100.0 * double(n) / double(inputs); };
    std::fprintf(stderr,
                 "play: %ld inputs; reached play %.1f%%, a cleared level %.1f%%, the bonus stage %.1f%%, game over "
                 "%.1f%%, the menu %.1f%%, start-up %.1f%%\n",
                 inputs, pct(play), pct(cleared), pct(bonus), pct(gameOver), pct(menu), pct(splash));
  }
} reached;

class Session {
public:
  Session(fuzz::ByteReader& in) {
    std::uint8_t header = in.Byte();
    int set = header & 1;
    startLevel_ = 1 + (header >> 1) % 4;
    bool tips = header & 0x80;
    std::uint32_t seed = in.Byte();

    std::map<std::string, json> docs;
    for (const char* key : fuzz::DocumentKeys) docs[key] = BaseDocument(set, key);
    std::map<std::string, std::string> raw;
    int edits = in.Below(MaxEdits + 1);
    for (int i = 0; i < edits; ++i) Edit(docs, raw, in);
    for (const char* key : fuzz::DocumentKeys)
      if (!raw.count(key)) raw[key] = docs[key].dump(-1, ' ', false, json::error_handler_t::replace);
    texts_ = std::move(raw);

    DataManager& data = DataManager::GetInstance();
    data.gameData = nullptr;
    data.extraStep = 0;
    data.speedFactor = 1.0f;
    hp_.random.Seed(seed);
    auto remote = std::make_unique<headless::WorkerRemoteConfig>(
        [texts = texts_](std::map<std::string, std::string>& out, std::string&) {
          out = texts;
          return true;
        },
        &hp_.log);
    remote_ = remote.get();
    hp_.remoteConfig = std::move(remote);
    hp_.services = std::make_unique<online::DeviceGameServices>(
        std::make_unique<headless::SqliteKeyValueStore>(std::string(), hp_.clock, hp_.log), hp_.mainThread, hp_.clock,
        hp_.log);
    if (!tips) hp_.prefs->SetInt("Tips", 0);
    bundle_ = hp_.Bundle();
    app_ = std::make_unique<App>(bundle_);
    app_->SetStartLevel(startLevel_);
    // As pondle-sim does: the configuration's worker completes only between ticks, so a run is the same
    // every time.
    app_->betweenTicks = [this] {
      remote_->Hold(false);
      remote_->WaitIdle();
      remote_->Hold(true);
      hp_.mainThread.Pump();
    };
    LoadDocuments([&](const std::string& key) { return texts_[key]; }, hp_.log);
    if (!SoundController::Instance) app_->GetEngine().Instantiate(scenes::SoundTemplate());
    app_->Start("GamePlay");
  }

  ~Session() { remote_->Hold(false); }

  void Run(fuzz::ByteReader& in) {
    ++reached.inputs;
    // The board fills one frame after set-up and new monsters stand still for half a second.
    Frames(70);
    while (!in.Empty() && frames_ < FrameBudget) Act(in);
    // Whatever the input, the game keeps going a little after its last action.
    Frames(30);
    Tally();
  }

private:
  engine::Engine& Engine() { return app_->GetEngine(); }

  void Frames(int n) {
    for (int i = 0; i < n && frames_ < FrameBudget + 30; ++i) {
      app_->Tick();
      ++frames_;
      Observe();
    }
  }

  GameManager* Game() {
    if (Engine().SceneName() != "GamePlay") return nullptr;
    for (engine::GameObject* object : Engine().Objects())
      if (auto* gm = object->GetComponent<GameManager>()) return gm;
    return nullptr;
  }

  void Observe() {
    const std::string& scene = Engine().SceneName();
    if (scene == "Menu") sawMenu_ = true;
    if (scene == "Splash") sawSplash_ = true;
    GameManager* gm = Game();
    if (!gm) return;
    sawPlay_ = true;
    if (gm->isBonus) sawBonus_ = true;
    if (gm->isClearingStage || (gm->level && gm->level->level != startLevel_)) sawCleared_ = true;
    if (gm->gameOverBoard && gm->gameOverBoard->ActiveInHierarchy()) sawGameOver_ = true;
  }

  void Tally() {
    reached.play += sawPlay_, reached.bonus += sawBonus_, reached.cleared += sawCleared_;
    reached.gameOver += sawGameOver_, reached.menu += sawMenu_, reached.splash += sawSplash_;
  }

  // A dot of the board on the screen; nullptr when there is no board or no such dot.
  std::optional<engine::Vec2> DotOnScreen(int gx, int gy) {
    GameManager* gm = Game();
    engine::Camera* camera = Engine().MainCamera();
    if (!gm || !gm->dotMap || !camera) return std::nullopt;
    Node* node = gm->dotMap->GetNode(gx, gy);
    if (!node) return std::nullopt;
    return camera->WorldToScreenPoint({node->getPos(), 0});
  }

  void PressAt(engine::Vec2 p) {
    Engine().PointerDown(p);
    Frames(1);
  }
  void DragTo(engine::Vec2 p) {
    Engine().PointerMove(p);
    Frames(1);
  }
  void Release() {
    Engine().PointerUp(Engine().GetInput().pointer);
    Frames(1);
  }

  // A closed line around the cell of one monster; the least ring, widened on the sides that `widen`'s low four
  // bits name (so it may catch its neighbours too) as far as a line may be long.
  void RingAroundMonster(int which, int widen) {
    GameManager* gm = Game();
    if (!gm || !gm->dotMap) return;
    std::vector<MobController*> walkers = gm->mobs;
    if (gm->bonusMonster) walkers.push_back(gm->bonusMonster.get());
    if (walkers.empty()) return;
    MobController* mob = walkers[std::size_t(which) % walkers.size()];
    if (!mob || mob->position < 0 || std::size_t(mob->position) >= mob->walkingPaths.size()) return;
    const Path* cell = mob->walkingPaths[std::size_t(mob->position)];
    if (!cell) return;
    // Path cell (px, py) lies at node-grid point ((px + 1) / 2, (py + 1) / 2): the least ring takes the dots
    // on either side of it.
    auto range = [](int p, int before, int after) {
      double v = (p + 1) / 2.0;
      return std::pair{int(std::ceil(v)) - 1 - before, int(std::floor(v)) + 1 + after};
    };
    auto [x0, x1] = range(cell->gridX, widen & 1, widen >> 1 & 1);
    auto [y0, y1] = range(cell->gridY, widen >> 2 & 1, widen >> 3 & 1);
    x0 = std::max(x0, 0), y0 = std::max(y0, 0);
    x1 = std::min(x1, gm->dotMap->col - 1), y1 = std::min(y1, gm->dotMap->row - 1);
    while (2 * ((x1 - x0) + (y1 - y0)) > GameManager::maxStep) (x1 - x0 > y1 - y0 ? x1 : y1)--;
    if (x1 <= x0 || y1 <= y0) return;
    std::vector<std::pair<int, int>> ring;
    for (int x = x0; x <= x1; ++x) ring.push_back({x, y0});
    for (int y = y0 + 1; y <= y1; ++y) ring.push_back({x1, y});
    for (int x = x1 - 1; x >= x0; --x) ring.push_back({x, y1});
    for (int y = y1 - 1; y >= y0; --y) ring.push_back({x0, y});
    auto start = DotOnScreen(ring[0].first, ring[0].second);
    if (!start) return;
    PressAt(*start);
    for (std::size_t i = 1; i < ring.size(); ++i)
      if (auto p = DotOnScreen(ring[i].first, ring[i].second)) DragTo(*p);
    Release();
    if (trace_)
      std::fprintf(stderr, "frame %d: ring (%d,%d)-(%d,%d): level %d, score %d, steps %d, bonus %d, end %d\n", frames_,
                   x0, y0, x1, y1, gm->level ? gm->level->level : 0, gm->myScore, gm->myStep, gm->isBonus, gm->isEnd);
  }

  // A line from a dot wandering to neighbouring dots (often back over itself, or into hazards).
  void Wander(fuzz::ByteReader& in) {
    GameManager* gm = Game();
    if (!gm || !gm->dotMap || gm->dotMap->col <= 0 || gm->dotMap->row <= 0) return;
    int x = in.Below(gm->dotMap->col), y = in.Below(gm->dotMap->row);
    auto start = DotOnScreen(x, y);
    if (!start) return;
    PressAt(*start);
    int moves = 1 + in.Below(12);
    for (int i = 0; i < moves; ++i) {
      std::uint8_t d = in.Byte();
      x += d % 3 - 1, y += d / 3 % 3 - 1;
      if (auto p = DotOnScreen(x, y))
        DragTo(*p);
      else
        DragTo({float(in.Int32() % 2000), float(in.Int32() % 3000)}); // off the board
    }
    if (in.Byte() % 4) Release();
  }

  // One of the visible controls, clicked by name as pondle-sim's "press" does. Mostly one of the three made last
  // (the dialog or board on top) other than those that leave the game, so that play goes on long enough to reach
  // a level's end; an eighth of the presses pick among all.
  void PressVisibleControl(int which) {
    std::vector<std::string> all, staying;
    for (engine::GameObject* object : Engine().Objects())
      if (object->ActiveInHierarchy() &&
          (object->GetComponent<engine::Button>() || object->GetComponent<engine::Toggle>())) {
        all.push_back(object->name);
        if (object->name.find("quit") == std::string::npos && object->name != "GameManager.settings")
          staying.push_back(object->name);
      }
    const std::vector<std::string>& names = which >= 224 ? all : staying;
    if (names.empty()) return Frames(1);
    std::size_t pick = names.size() - 1 - std::size_t(which) % std::min<std::size_t>(3, names.size());
    if (which >= 224) pick = std::size_t(which) % names.size();
    if (trace_)
      std::fprintf(stderr, "frame %d: press %s (%d of %zu)\n", frames_, names[pick].c_str(), which, names.size());
    Engine().PressControl(names[pick]);
    Frames(1);
  }

  void Act(fuzz::ByteReader& in) {
    switch (in.Below(10)) {
    case 0:
    case 1:
    case 2:
      RingAroundMonster(in.Byte(), in.Byte());
      break;
    case 3:
      Wander(in);
      break;
    case 4:
    case 5:
      PressVisibleControl(in.Byte());
      break;
    case 6:
      Frames(1 + in.Below(90));
      break;
    case 7: { // a touch anywhere on the screen, in pixels
      engine::Vec2 p{float(in.Below(256)) * 3.0f, float(in.Below(256)) * 5.0f};
      PressAt(p);
      if (in.Byte() % 2) DragTo({p.x + float(in.Below(64)) - 32, p.y + float(in.Below(64)) - 32});
      Release();
      break;
    }
    case 8:
      hp_.clock.AdvanceSeconds(double(in.Below(4)) * 3600.0 + in.Below(60));
      break;
    default: { // the snapshot pondle-sim writes, read over every object
      if (++snapshots_ > MaxSnapshots) return Frames(1);
      snapshot::SnapshotExtras extras;
      json snapshot = snapshot::TakeSnapshot(Engine(), extras);
      if (snapshot.dump(-1, ' ', false, json::error_handler_t::replace).empty()) std::abort();
      break;
    }
    }
  }

  MemoryPlatform hp_;
  headless::WorkerRemoteConfig* remote_ = nullptr;
  platform::Platform bundle_;
  std::unique_ptr<App> app_;
  std::map<std::string, std::string> texts_;
  int startLevel_ = 1;
  int frames_ = 0;
  int snapshots_ = 0;
  bool trace_ = std::getenv("PONDLE_FUZZ_TRACE") != nullptr; // one line per ring, to tune the harness
  bool sawPlay_ = false, sawBonus_ = false, sawCleared_ = false, sawGameOver_ = false, sawMenu_ = false,
       sawSplash_ = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  Session session(in);
  session.Run(in);
  return 0;
}
