#pragma once
#include "Settings.h"
#include "Storage.h"
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

namespace pondle::server {

class RedisRankIndex;

// Ranks in O(log n) for boards of millions of players: a sorted set per board and period in Redis, the
// SQL database staying the record. Every best the record changes is written to the index after its
// transaction; reads of a rank or a page come from the index, names from the record.
//
// The index only helps: a board whose index is not built (a new day, a Redis restarted empty) is read
// from the record while one server builds it in the background; a Redis that fails or times out makes
// reads fall back to the record, and a board whose writes failed is rebuilt once Redis answers again. A
// server that dies between its commit and its index write leaves that one best behind until the
// player's next board read, which writes the player's recorded best again. Several servers share one
// Redis and one key prefix per database.
class RankedStorage : public Storage {
public:
  // `url` is redis://HOST:PORT; the password, if any, comes from PONDLE_REDIS_PASSWORD. Throws
  // StorageError when Redis does not answer.
  RankedStorage(std::unique_ptr<Storage> record, const std::string& url, const std::string& prefix,
                const Settings& settings);
  ~RankedStorage() override;

  void SetLog(std::function<void(const std::string&)> log) override;
  std::unique_ptr<ConnectionHold> HoldConnection() override { return record_->HoldConnection(); }
  SignInResult SignIn(const SignInRequest& request) override { return record_->SignIn(request); }
  std::optional<std::int64_t> PlayerOf(const std::string& tokenHash, std::int64_t usedSince,
                                       std::int64_t now) override {
    return record_->PlayerOf(tokenHash, usedSince, now);
  }
  bool DropToken(const std::string& tokenHash) override { return record_->DropToken(tokenHash); }
  std::optional<std::int64_t> FirstPlayerCreated() override { return record_->FirstPlayerCreated(); }
  void CheckWrites(std::int64_t now) override { record_->CheckWrites(now); }
  std::optional<SaveRecord> LoadSave(std::int64_t player, const std::string& name) override {
    return record_->LoadSave(player, name);
  }
  SaveWriteResult StoreSave(const SaveWrite& write) override { return record_->StoreSave(write); }
  void RememberDocuments(const std::string& hash, const std::string& documents, std::int64_t now) override {
    record_->RememberDocuments(hash, documents, now);
  }
  bool KnowsDocuments(const std::string& hash) override { return record_->KnowsDocuments(hash); }
  bool HasRun(const std::string& replayKey) override { return record_->HasRun(replayKey); }
  RunRecordResult RecordRun(const RunRecord& run) override;
  BoardPage ReadBoard(const BoardQuery& query) override;
  std::optional<BoardEntry> StandingOf(const std::string& board, const std::string& period,
                                       std::int64_t player) override {
    return record_->StandingOf(board, period, player);
  }
  std::int64_t RankOf(const std::string& board, const std::string& period, std::int64_t value, std::int64_t time,
                      std::int64_t player) override {
    return record_->RankOf(board, period, value, time, player);
  }
  std::vector<BoardEntry> ScanBests(const std::string& board, const std::string& period, std::int64_t afterPlayer,
                                    std::int64_t limit) override {
    return record_->ScanBests(board, period, afterPlayer, limit);
  }
  std::vector<std::pair<std::int64_t, std::string>> NamesOf(const std::vector<std::int64_t>& players) override {
    return record_->NamesOf(players);
  }
  bool IsBanned(std::int64_t player) override { return record_->IsBanned(player); }
  bool IsBannedToken(const std::string& tokenHash) override { return record_->IsBannedToken(tokenHash); }
  SaveUsage SavesOf(std::int64_t player, const std::string& exceptName) override {
    return record_->SavesOf(player, exceptName);
  }
  void KeepReplay(const std::string& replayKey, const std::string& compressed, std::int64_t now) override {
    record_->KeepReplay(replayKey, compressed, now);
  }
  std::optional<std::string> KeptReplayOf(const std::string& replayKey) override {
    return record_->KeptReplayOf(replayKey);
  }
  std::int64_t DropReplays(std::int64_t before) override { return record_->DropReplays(before); }
  std::vector<PlayerSummary> Players(const std::string& nameContains, std::int64_t limit) override {
    return record_->Players(nameContains, limit);
  }
  std::optional<PlayerDetail> Player(std::int64_t id) override { return record_->Player(id); }
  bool Rename(std::int64_t player, const std::string& name) override { return record_->Rename(player, name); }
  // These change bests behind the boards' back: the index follows the record.
  bool SetBanned(std::int64_t player, bool banned, std::int64_t now) override;
  std::optional<std::int64_t> RemoveRun(const std::string& replayKey) override;
  std::int64_t RecomputeBests() override;
  std::vector<KeptReplay> Replays(std::int64_t since, const std::string& after, std::int64_t limit) override {
    return record_->Replays(since, after, limit);
  }
  bool Backup(const std::string& file, std::string& error) override { return record_->Backup(file, error); }
  bool KnowsDevice(const std::string& deviceHash) override { return record_->KnowsDevice(deviceHash); }
  void SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires,
                       std::int64_t now) override {
    record_->SetTransferCode(player, codeHash, expires, now);
  }
  std::optional<SignInResult> ClaimTransfer(const TransferClaim& claim) override {
    return record_->ClaimTransfer(claim);
  }
  bool ChooseName(std::int64_t player, const std::string& name, const std::string& nameKey,
                  const std::string& lookalikeKey) override {
    return record_->ChooseName(player, name, nameKey, lookalikeKey);
  }
  std::int64_t FillLookalikeKeys(const std::function<std::string(const std::string& name)>& keyOf) override {
    return record_->FillLookalikeKeys(keyOf);
  }
  Ticket IssueTicket(const TicketIssue& issue) override { return record_->IssueTicket(issue); }
  std::optional<Ticket> FindTicket(const std::string& id) override { return record_->FindTicket(id); }
  DailyGame DailyGameOf(const DailyGame& proposal, std::int64_t now) override {
    return record_->DailyGameOf(proposal, now);
  }
  std::optional<std::int64_t> RunOwner(const std::string& replayKey) override { return record_->RunOwner(replayKey); }
  std::optional<std::int64_t> UploadOwner(const std::string& uploadHash) override {
    return record_->UploadOwner(uploadHash);
  }
  std::optional<std::int64_t> GameOwner(const std::string& gameKey) override { return record_->GameOwner(gameKey); }
  std::optional<Upload> UploadOfText(const std::string& uploadHash) override {
    return record_->UploadOfText(uploadHash);
  }
  std::optional<Upload> FindUpload(const std::string& id) override { return record_->FindUpload(id); }
  QueueLoad LoadOfQueue(std::int64_t player, std::int64_t since, std::int64_t priority) override {
    return record_->LoadOfQueue(player, since, priority);
  }
  bool QueueUpload(const Upload& upload) override { return record_->QueueUpload(upload); }
  std::optional<Upload> TakeUpload(std::int64_t now, std::int64_t leaseMs, std::int64_t mostPriority) override {
    return record_->TakeUpload(now, leaseMs, mostPriority);
  }
  void FinishUpload(const std::string& id, int status, const std::string& answer, std::int64_t now) override {
    record_->FinishUpload(id, status, answer, now);
  }
  std::int64_t DropUploads(std::int64_t before) override { return record_->DropUploads(before); }
  std::int64_t ServingProcesses(const std::string& process, std::int64_t now, std::int64_t since) override {
    return record_->ServingProcesses(process, now, since);
  }
  // The shared limits count in Redis too.
  std::unique_ptr<LimitCounts> OpenLimitCounts() override;
  void RememberRefused(const std::string& hash, std::int64_t player, std::int64_t now) override {
    record_->RememberRefused(hash, player, now);
  }
  bool WasRefused(const std::string& hash) override { return record_->WasRefused(hash); }
  Refusals RefusalsSince(std::int64_t player, std::int64_t since) override {
    return record_->RefusalsSince(player, since);
  }

  // Builds the index of one board and period from the record now, unless another server is building it;
  // true when this call built it. Reads start the same in the background by themselves.
  bool BuildIndex(const std::string& board, const std::string& period);
  // True when the index of the board and period is built and this process missed none of its writes
  // (reads come from it).
  bool Built(const std::string& board, const std::string& period);

private:
  using Key = std::pair<std::string, std::string>; // board, period
  void Want(const Key& key);
  void MarkStale(const Key& key);
  bool IsStale(const Key& key);
  void Follow(std::int64_t player); // writes the player's recorded bests to every board of the index
  void Work();

  std::unique_ptr<Storage> record_;
  std::string url_, prefix_;
  Settings settings_;
  std::unique_ptr<RedisRankIndex> index_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<Key> wanted_;              // boards to build in the background
  std::map<Key, std::int64_t> stale_; // boards whose index missed writes of this process (how many): read
                                      // from the record
  bool forgetAll_ = false;            // the whole index missed a recomputation: dropped once Redis answers
  bool stopping_ = false;
  std::thread worker_;
};

} // namespace pondle::server
