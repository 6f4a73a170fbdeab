/*
 * Puts named failures between a caller and a device model backed by a SQLite store. Sign-in,
 * saved-game and leaderboard calls are posted to the main thread queue; when they run, they answer
 * with an injected error or pass the request to the model. The model answers through a private
 * queue pumped straight after each request, and its answer may be altered before the caller's
 * callback sees it.
 */
#include "headless/FaultInjectingServices.h"

namespace pondle::headless {

namespace {

// Bytes no record reader accepts: not UTF-8, not JSON.
const std::vector<std::uint8_t> SpoiledBytes = {0xFF, 0xFE, 0x00, '{', '"', 'l', 'a', 's', 't', 0xC3};

} // namespace

// The raw store pointer is taken before the unique_ptr moves into the model. This relies on
// members initialising in declaration order, so store_ must stay declared ahead of model_.
FaultInjectingServices::FaultInjectingServices(std::unique_ptr<SqliteKeyValueStore> store,
                                               platform::MainThreadQueue& mainThread, platform::Clock& clock,
                                               platform::Log& log, const std::vector<std::string>& faults)
    : mainThread_(mainThread), store_(store.get()), model_(std::move(store), modelQueue_, clock, log),
      faults_(faults.begin(), faults.end()) {}

void FaultInjectingServices::SetFault(const std::string& name, bool on) {
  if (on)
    faults_.insert(name);
  else
    faults_.erase(name);
}

// Each pass through the queue uses up one pump: with pumps at 30, the work is posted again 29
// times and runs on the 30th pass. The weak token drops the work if this object has gone by then.
void FaultInjectingServices::Post(std::function<void()> work, int pumps) {
  std::weak_ptr<int> alive = alive_;
  mainThread_.Post([this, alive, pumps, work = std::move(work)]() mutable {
    if (alive.expired()) return;
    if (pumps > 1) {
      Post(std::move(work), pumps - 1);
      return;
    }
    work();
    modelQueue_.Pump(); // the model's answer to what `work` asked
  });
}

void FaultInjectingServices::Authenticate(std::function<void(bool ok)> done) {
  Post([this, done = std::move(done)] {
    if (!HasFault("signin-fail"))
      model_.Authenticate(done);
    else if (done)
      done(false);
  });
}

void FaultInjectingServices::OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) {
  Post([this, name, done = std::move(done)] {
    if (HasFault("open-fail")) {
      if (done) done(Status::Error, 0);
      return;
    }
    model_.OpenSavedGame(name, [this, name, done](Status status, int handle) {
      // Only what this run reads is spoiled; the stored bytes stay as they are for the next run.
      if (status == Status::Ok && HasFault("save-corrupt") && corrupted_.insert(name).second) spoiled_.insert(handle);
      if (done) done(status, handle);
    });
  });
}

void FaultInjectingServices::ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) {
  Post([this, handle, done = std::move(done)] {
    if (HasFault("read-fail")) {
      if (done) done(Status::Error, {});
      return;
    }
    model_.ReadSavedGame(handle, [this, handle, done](Status status, std::vector<std::uint8_t> bytes) {
      // The status stays Ok, so the caller meets bad contents rather than a failed read.
      if (status == Status::Ok && spoiled_.count(handle)) bytes = SpoiledBytes;
      if (done) done(status, std::move(bytes));
    });
  });
}

void FaultInjectingServices::CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes,
                                             std::int64_t playedTimeMs, std::function<void(Status)> done) {
  // The delay is chosen when the commit is requested, while the failure faults are tested when it
  // runs, up to 30 passes later.
  Post(
      [this, handle, bytes, playedTimeMs, done = std::move(done)] {
        if (HasFault("commit-crash"))
          store_->SetWriteFault(SqliteKeyValueStore::WriteFault::DieHalfWay, "fault commit-crash");
        else if (HasFault("commit-fail"))
          store_->SetWriteFault(SqliteKeyValueStore::WriteFault::FailHalfWay, "fault commit-fail");
        model_.CommitSavedGame(handle, bytes, playedTimeMs, [this, handle, done](Status status) {
          store_->SetWriteFault(SqliteKeyValueStore::WriteFault::None); // the faults are the commit's only
          // A successful commit replaced the stored bytes, so later reads through this handle show
          // them; a failed one leaves the handle spoiled.
          if (status == Status::Ok) spoiled_.erase(handle);
          if (done) done(status);
        });
      },
      HasFault("commit-slow") ? SlowCommitPumps : 1);
}

void FaultInjectingServices::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                         std::function<void(bool ok)> done) {
  Post([this, score, leaderboardId, done = std::move(done)] { model_.ReportScore(score, leaderboardId, done); });
}

void FaultInjectingServices::ShowLeaderboards() {
  Post([this] { model_.ShowLeaderboards(); });
}

} // namespace pondle::headless
