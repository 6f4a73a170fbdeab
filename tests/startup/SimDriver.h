#pragma once
#include "data/DataManager.h"
#include "headless/Simulator.h"
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace pondle::fixtures {

inline std::string SourceDir() { return PONDLE_SOURCE_DIR; }
inline std::string StartupFixtures() { return SourceDir() + "/tests/fixtures/startup"; }

// A fresh, empty directory under the system's temporary directory, removed when this goes.
class TempDir {
public:
  TempDir() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() / ("pondle-startup-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  std::string Path() const { return path_.string(); }
  // Copies the five fixture documents here, with `edit` applied to config.json's text.
  void CopyFixtures(const std::function<void(std::string& config)>& edit = {}) const {
    for (auto& entry : std::filesystem::directory_iterator(StartupFixtures()))
      std::filesystem::copy_file(entry.path(), path_ / entry.path().filename());
    if (!edit) return;
    std::ifstream in(path_ / "config.json");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    edit(text);
    std::ofstream(path_ / "config.json", std::ios::trunc) << text;
  }

private:
  std::filesystem::path path_;
};

// The real game on the headless platform, driven in-process, with the few waits tests need.
// The process-wide data manager outlives each game; a driver starts it from an empty record.
class SimDriver {
public:
  explicit SimDriver(headless::SimOptions options) {
    DataManager::GetInstance().gameData.reset();
    DataManager::GetInstance().extraStep = 0;
    sim = std::make_unique<headless::Simulator>(std::move(options));
  }
  static headless::SimOptions Options(const std::string& content, const std::string& dataDir = {}) {
    headless::SimOptions o;
    o.content = content;
    o.dataDir = dataDir;
    return o;
  }

  // Steps a frame at a time until `done` holds for the snapshot (taken after each frame), or gives up.
  bool StepUntil(const std::function<bool(const nlohmann::json&)>& done, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      sim->Step(1);
      last = sim->State();
      Collect();
      if (done(last)) return true;
    }
    return false;
  }
  bool WaitScene(const std::string& scene, int maxFrames = 600) {
    return StepUntil([&](const nlohmann::json& s) { return s["scene"] == scene; }, maxFrames);
  }
  // Presses a visible control and lets one frame handle it.
  bool Press(const std::string& control) {
    nlohmann::json reply = sim->Handle({{"cmd", "press"}, {"button", control}});
    if (reply.contains("error")) return false;
    Step(1);
    return true;
  }
  void Step(int frames) {
    sim->Step(frames);
    last = sim->State();
    Collect();
  }
  // The world position of the board's dot at grid (gx, gy) in the latest snapshot.
  nlohmann::json DotAt(int gx, int gy) {
    for (auto& n : last["board"]["dots"])
      if (n["gridX"] == gx && n["gridY"] == gy) return nlohmann::json{{"x", n["x"]}, {"y", n["y"]}};
    ADD_FAILURE() << "no dot " << gx << "," << gy;
    return nlohmann::json{{"x", 0}, {"y", 0}};
  }
  // Draws the closed square of dots with its corner at grid (x, y), as a finger would: a touch lands between
  // frames and moves in small steps, and lifts on the dot it started from.
  void DrawSquare(int x, int y) {
    const int square[][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}, {x, y}};
    for (auto [gx, gy] : square) {
      nlohmann::json p = DotAt(gx, gy);
      sim->Handle({{"cmd", "pointer"}, {"x", p["x"]}, {"y", p["y"]}, {"down", true}, {"space", "world"}});
      Step(4);
    }
    nlohmann::json p = DotAt(x, y);
    sim->Handle({{"cmd", "pointer"}, {"x", p["x"]}, {"y", p["y"]}, {"down", false}, {"space", "world"}});
    Step(40);
  }
  // The UI element's entry in the latest snapshot, or null.
  nlohmann::json Ui(const std::string& name) const {
    return last.contains("ui") && last["ui"].contains(name) ? last["ui"][name] : nlohmann::json();
  }
  bool Visible(const std::string& name) const {
    nlohmann::json e = Ui(name);
    return e.is_object() && e.value("visible", false);
  }
  bool Logged(const std::string& part, bool error) const {
    for (auto& line : log)
      if (line.value("text", "").find(part) != std::string::npos && (line["level"] == "error") == error) return true;
    return false;
  }

  std::unique_ptr<headless::Simulator> sim;
  nlohmann::json last;
  std::vector<nlohmann::json> log; // every log line seen by the snapshots so far

private:
  void Collect() {
    for (auto& line : last["log"]) log.push_back(line);
  }
};

} // namespace pondle::fixtures
