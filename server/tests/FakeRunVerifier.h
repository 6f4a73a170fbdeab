#pragma once
#include "Crypto.h"
#include "RunVerifier.h"
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>

namespace pondle::server::testing {

// A stand-in for the game: a "replay" here is {"documents", "seed", "inputs", "ticks", "result"} and
// playing it "computes" its `plays` member (the recorded result when absent), or fails with `fails`.
// `Hold` makes every Play wait until `Release`, to fill the verification queue.
class FakeRunVerifier : public RunVerifier {
public:
  // A "replay" without a "game" member is of this version.
  std::string GameVersion() const override { return "9.9.9-test"; }
  std::string DocumentsHash(const std::map<std::string, std::string>& documents) const override {
    nlohmann::json bundle = nlohmann::json::object();
    for (const auto& [key, text] : documents) bundle[key] = nlohmann::json::parse(text);
    return crypto::Sha256Hex(bundle.dump());
  }

  std::variant<ReadRun, std::string> Read(const std::string& text) const override {
    ++reads;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("documents") || !j.contains("result"))
      return std::string("not a replay");
    ReadRun run;
    run.documentsHash = crypto::Sha256Hex(j["documents"].dump());
    const nlohmann::json config = j["documents"].value("config", nlohmann::json::object());
    const std::int64_t initial = config.is_object() ? config.value("initial_step", 0) : 0;
    run.budgets = {initial};
    if (config.is_object() && config.contains("gift") && config["gift"].is_array())
      for (const auto& gift : config["gift"])
        if (gift.is_number_integer()) run.budgets.push_back(initial + gift.get<std::int64_t>());
    run.seed = j.value("seed", 0u);
    run.budget = j.value("budget", initial);
    run.startLevel = j.value("startLevel", 1);
    run.ticket = j.value("ticket", "");
    run.gameKey = crypto::Sha256Hex(
        nlohmann::json{j["documents"], run.seed, j.value("inputs", nlohmann::json()), run.budget, run.startLevel}
            .dump());
    run.ticks = j.value("ticks", 0);
    run.game = j.value("game", GameVersion());
    run.claimed = ToResult(j["result"]);
    run.replay = j;
    return run;
  }

  // "plays" (or "result") says what the game computes; "reported" the highest score it reported (its
  // score when absent) and "levelSetUp" the highest level it set up (its level when absent).
  std::variant<PlayedRun, std::string> Play(const ReadRun& run) const override {
    {
      std::unique_lock lock(mutex_);
      ++playing_;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !held_; });
      --playing_;
    }
    ++played;
    const auto& j = std::any_cast<const nlohmann::json&>(run.replay);
    {
      std::lock_guard lock(mutex_);
      playedScores.push_back(run.claimed.score);
    }
    if (j.contains("fails")) return j["fails"].get<std::string>();
    RunResult result = ToResult(j.contains("plays") ? j["plays"] : j["result"]);
    return PlayedRun{result, j.value("reported", result.score), j.value("levelSetUp", result.level)};
  }

  // The same "documents", "seed", "ticket", "budget" and "startLevel", the earlier "inputs" first in the
  // later ones, and more "ticks".
  bool Extends(const ReadRun& earlier, const ReadRun& later) const override {
    const auto& a = std::any_cast<const nlohmann::json&>(earlier.replay);
    const auto& b = std::any_cast<const nlohmann::json&>(later.replay);
    for (const char* member : {"documents", "seed", "ticket", "budget", "startLevel"})
      if (a.value(member, nlohmann::json()) != b.value(member, nlohmann::json())) return false;
    nlohmann::json before = a.value("inputs", nlohmann::json::array()),
                   after = b.value("inputs", nlohmann::json::array());
    if (!before.is_array() || !after.is_array() || after.size() < before.size() || later.ticks <= earlier.ticks)
      return false;
    return std::equal(before.begin(), before.end(), after.begin());
  }

  void Hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    held_ = false;
    changed_.notify_all();
  }
  // Waits until `count` plays are under way (held).
  void WaitPlaying(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return playing_ >= count; });
  }

  mutable std::atomic<int> played{0};
  mutable std::atomic<int> reads{0};
  mutable std::vector<std::int64_t>
      playedScores; // the claimed score of each replay played, in order (under Hold's lock)
  std::vector<std::int64_t> PlayedScores() const {
    std::lock_guard lock(mutex_);
    return playedScores;
  }

private:
  static RunResult ToResult(const nlohmann::json& r) {
    return {r.value("score", 0), r.value("level", 0), r.value("steps", 0), r.value("ticks", 0)};
  }
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  mutable int playing_ = 0;
  bool held_ = false;
};

} // namespace pondle::server::testing
