#include "ReplayVerifier.h"
#include "PondleVersion.h"
#include "app/ReplayPlayer.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "platform/Log.h"
#include "replay/ReplayFormat.h"
#include <memory>

namespace pondle::server {

namespace {
RunResult ToRunResult(const replay::ReplayResult& r) { return {r.score, r.level, r.steps, r.ticks}; }

// initial_step plus nothing or one of the gift sizes, as the documents' "config" has them.
std::vector<std::int64_t> StartingBudgets(const std::map<std::string, std::string>& documents) {
  DataManager scratch;
  DataManager* previous = DataManager::SetThreadInstance(&scratch);
  struct : platform::Log {
    void Info(const std::string&) override {}
    void Error(const std::string&) override {}
  } quiet; // a broken document already failed ReadReplay
  LoadDocuments(
      [&](const std::string& key) {
        auto found = documents.find(key);
        return found == documents.end() ? std::string() : found->second;
      },
      quiet);
  DataManager::SetThreadInstance(previous);
  std::vector<std::int64_t> budgets{scratch.config.initial_step};
  for (int gift : scratch.config.gift) budgets.push_back(std::int64_t(scratch.config.initial_step) + gift);
  return budgets;
}
} // namespace

std::string ReplayVerifier::GameVersion() const { return PONDLE_VERSION; }

std::vector<std::int64_t> ReplayVerifier::BudgetsOf(const std::string& documentsHash,
                                                    const std::map<std::string, std::string>& documents) const {
  {
    std::lock_guard lock(budgetsMutex_);
    auto found = budgets_.find(documentsHash);
    if (found != budgets_.end()) return found->second;
  }
  std::vector<std::int64_t> budgets = StartingBudgets(documents);
  std::lock_guard lock(budgetsMutex_);
  if (budgets_.size() >= 16) budgets_.clear(); // document sets come and go rarely: a few are kept
  budgets_.emplace(documentsHash, budgets);
  return budgets;
}

std::string ReplayVerifier::DocumentsHash(const std::map<std::string, std::string>& documents) const {
  return replay::DocumentsHash(documents);
}

std::variant<ReadRun, std::string> ReplayVerifier::Read(const std::string& text) const {
  replay::ReadResult read = replay::ReadReplay(text);
  if (!read.replay) return read.error;
  ReadRun run;
  run.documentsHash = replay::DocumentsHash(read.replay->documents);
  run.ticks = read.replay->result.ticks;
  run.game = read.replay->game;
  run.claimed = ToRunResult(read.replay->result);
  run.seed = read.replay->seed;
  run.startLevel = read.replay->startLevel;
  run.budget = read.replay->budget;
  run.ticket = read.replay->ticket;
  run.budgets = BudgetsOf(run.documentsHash, read.replay->documents);
  // The game is decided by the documents, the seed, the budget, the start and the inputs: the same game
  // under another version label, ticket, checkpoints or claimed result is the same game (a daily game's
  // inputs re-labelled with another player's ticket of the day are still the first sender's game).
  run.gameKey = replay::GameKey(*read.replay);
  run.replay = std::make_shared<const replay::Replay>(std::move(*read.replay));
  return run;
}

std::variant<PlayedRun, std::string> ReplayVerifier::Play(const ReadRun& run) const {
  using Parsed = std::shared_ptr<const replay::Replay>;
  const Parsed& parsed = std::any_cast<const Parsed&>(run.replay);
  ReplayOutcome outcome = PlayReplay(*parsed);
  if (!outcome.error.empty()) return "cannot be played: " + outcome.error;
  if (outcome.firstDifference)
    return "differs at tick " + std::to_string(*outcome.firstDifference) + ": " + outcome.difference;
  return PlayedRun{ToRunResult(outcome.result), outcome.reportedScore, outcome.levelSetUp};
}

bool ReplayVerifier::Extends(const ReadRun& earlier, const ReadRun& later) const {
  using Parsed = std::shared_ptr<const replay::Replay>;
  const replay::Replay& a = *std::any_cast<const Parsed&>(earlier.replay);
  const replay::Replay& b = *std::any_cast<const Parsed&>(later.replay);
  if (a.documents != b.documents || a.seed != b.seed || a.ticket != b.ticket || a.tickRate != b.tickRate ||
      a.budget != b.budget || a.startLevel != b.startLevel || a.tips != b.tips)
    return false;
  if (b.result.ticks <= a.result.ticks || b.events.size() < a.events.size()) return false;
  auto same = [](const replay::ReplayEvent& x, const replay::ReplayEvent& y) {
    return x.tick == y.tick && x.kind == y.kind && x.x == y.x && x.y == y.y && x.control == y.control;
  };
  for (std::size_t i = 0; i < a.events.size(); ++i)
    if (!same(a.events[i], b.events[i])) return false;
  // Nothing more happened before the earlier game's end.
  return b.events.size() == a.events.size() || b.events[a.events.size()].tick > a.result.ticks;
}

} // namespace pondle::server
