#include "app/ReplayPlayer.h"
#include "app/App.h"
#include "app/MemoryPlatform.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "replay/Playback.h"
#include "replay/ReplayFormat.h"
#include "services/PlayServiceController.h"
#include "services/SoundController.h"

namespace pondle {

namespace {

// This thread's game uses instances of its own while it lives.
class IsolatedInstances {
public:
  IsolatedInstances()
      : previousData_(DataManager::SetThreadInstance(&data)),
        previousServices_(PlayServiceController::SetThreadInstance(&services)),
        previousSound_(SoundController::Instance) {
    SoundController::Instance = nullptr; // a page's own game may have one on this thread: the replay is silent
  }
  ~IsolatedInstances() {
    SoundController::Instance = previousSound_;
    PlayServiceController::SetThreadInstance(previousServices_);
    DataManager::SetThreadInstance(previousData_);
  }
  // Declared ahead of the saved pointers, so both objects are built before the constructor's
  // initialisers install their addresses.
  DataManager data;
  PlayServiceController services;

private:
  DataManager* previousData_;
  PlayServiceController* previousServices_;
  SoundController* previousSound_;
};

std::string Describe(const replay::ReplayResult& r) {
  return "score " + std::to_string(r.score) + ", level " + std::to_string(r.level) + ", steps " +
         std::to_string(r.steps) + ", ticks " + std::to_string(r.ticks) + ", end " + r.end;
}

// Counts the leading checkpoints that match, then names the earliest difference. With 5 recorded
// and 3 computed, all 3 equal, agree and n are both 3 and the recorded entry at index 3 is the
// first without a partner.
void Compare(const replay::Replay& recorded, ReplayOutcome& out) {
  std::size_t n = std::min(recorded.checkpoints.size(), out.checkpoints.size());
  std::size_t agree = 0;
  while (agree < n && recorded.checkpoints[agree] == out.checkpoints[agree]) ++agree;
  out.checkpointsAgreeing = agree;
  out.resultAgrees = recorded.result == out.result;
  if (agree < n) {
    // The two may lie at different ticks; the earlier one is where the games parted.
    out.firstDifference = std::min(recorded.checkpoints[agree].tick, out.checkpoints[agree].tick);
    out.difference =
        "checkpoint " + std::to_string(agree) + " at tick " + std::to_string(*out.firstDifference) + " differs";
  } else if (recorded.checkpoints.size() != out.checkpoints.size()) {
    const auto& longer = recorded.checkpoints.size() > n ? recorded.checkpoints : out.checkpoints;
    out.firstDifference = longer[n].tick;
    out.difference = "the replay has " + std::to_string(recorded.checkpoints.size()) + " checkpoints, the game " +
                     std::to_string(out.checkpoints.size());
  }
  // A checkpoint difference comes first and keeps its text; the result is described only when the
  // checkpoints all agree.
  if (!out.resultAgrees && !out.firstDifference) {
    out.firstDifference = std::min(recorded.result.ticks, out.result.ticks);
    out.difference =
        "the result differs: the replay says " + Describe(recorded.result) + "; the game made " + Describe(out.result);
  }
}

} // namespace

ReplayOutcome PlayReplay(const replay::Replay& r) {
  ReplayOutcome out;
  IsolatedInstances instances;
  MemoryPlatform hp;
  hp.prefs->SetInt("Tips", r.tips ? 1 : 0);
  DocumentsResult loaded = LoadDocuments(
      [&](const std::string& key) {
        auto it = r.documents.find(key);
        return it == r.documents.end() ? std::string() : it->second;
      },
      hp.log);
  if (!loaded.ok) {
    out.error = "documents: \"" + loaded.failedKey + "\" does not load: " + loaded.error;
    return out;
  }
  // The game takes initial_step plus the gift; the gift is what makes the recorded budget.
  instances.data.extraStep = instances.data.ExtraStepFor(r.budget);
  platform::Platform bundle = hp.Bundle();
  App app(bundle);
  app.SetStartLevel(r.startLevel);
  app.SetNextGameSeed(r.seed);
  app.Start("GamePlay");
  engine::Engine& engine = app.GetEngine();

  replay::Playback playback(r);
  playback.onPage = [&](bool hidden) { app.SetPageHidden(hidden); };
  for (std::int64_t tick = 1; tick <= r.result.ticks && app.Recorder().Recording(); ++tick) {
    playback.Feed(engine, tick);
    app.Tick();
    // Stop at the first checkpoint the replay lacks or differs at: the rest cannot verify, and a forged
    // replay then costs no more than the ticks before it.
    const auto& computed = app.Recorder().Current().checkpoints;
    if (!computed.empty() && computed.back().tick == tick) {
      std::size_t at = computed.size() - 1;
      if (at >= r.checkpoints.size() || !(r.checkpoints[at] == computed.back())) break;
    }
  }
  out.result = app.Recorder().Current().result;
  // A game sent from the board that ended it, its scene still open there, ends as that board says.
  if (app.Recorder().Recording() && r.result.end != "open") out.result.end = app.EndShown();
  out.checkpoints = app.Recorder().Current().checkpoints;
  out.reportedScore = instances.services.HighestScoreReported();
  out.levelSetUp = instances.services.HighestLevelReported();
  Compare(r, out);
  return out;
}

} // namespace pondle
