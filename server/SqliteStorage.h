#pragma once
#include "ConnectionPool.h"
#include "Settings.h"
#include "Storage.h"
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace pondle::server {

class SqliteConnection;

// The embedded engine: one database file in WAL mode, so readers never wait for the one writer. Write
// transactions start IMMEDIATE (they take the write lock first and never fail half-way on an upgrade)
// and carry every write of this process that waited for its turn; several processes may share the
// file, SQLite's locks keep them consistent.
class SqliteStorage : public Storage {
public:
  // Opens (creating when missing) and migrates the database; throws StorageError when it cannot.
  SqliteStorage(const std::string& path, const Settings& settings);
  ~SqliteStorage() override;

  std::unique_ptr<ConnectionHold> HoldConnection() override;
  SignInResult SignIn(const SignInRequest& request) override;
  std::optional<std::int64_t> PlayerOf(const std::string& tokenHash, std::int64_t usedSince, std::int64_t now) override;
  bool DropToken(const std::string& tokenHash) override;
  std::optional<std::int64_t> FirstPlayerCreated() override;
  void CheckWrites(std::int64_t now) override;
  std::optional<SaveRecord> LoadSave(std::int64_t player, const std::string& name) override;
  SaveWriteResult StoreSave(const SaveWrite& write) override;
  void RememberDocuments(const std::string& hash, const std::string& documents, std::int64_t now) override;
  bool KnowsDocuments(const std::string& hash) override;
  bool HasRun(const std::string& replayKey) override;
  RunRecordResult RecordRun(const RunRecord& run) override;
  BoardPage ReadBoard(const BoardQuery& query) override;
  bool IsBanned(std::int64_t player) override;
  bool IsBannedToken(const std::string& tokenHash) override;
  SaveUsage SavesOf(std::int64_t player, const std::string& exceptName) override;
  void KeepReplay(const std::string& replayKey, const std::string& compressed, std::int64_t now) override;
  std::optional<std::string> KeptReplayOf(const std::string& replayKey) override;
  std::int64_t DropReplays(std::int64_t before) override;
  std::vector<PlayerSummary> Players(const std::string& nameContains, std::int64_t limit) override;
  std::optional<PlayerDetail> Player(std::int64_t id) override;
  bool Rename(std::int64_t player, const std::string& name) override;
  bool SetBanned(std::int64_t player, bool banned, std::int64_t now) override;
  std::optional<std::int64_t> RemoveRun(const std::string& replayKey) override;
  std::int64_t RecomputeBests() override;
  std::vector<KeptReplay> Replays(std::int64_t since, const std::string& after, std::int64_t limit) override;
  bool Backup(const std::string& file, std::string& error) override;
  std::optional<BoardEntry> StandingOf(const std::string& board, const std::string& period,
                                       std::int64_t player) override;
  std::int64_t RankOf(const std::string& board, const std::string& period, std::int64_t value, std::int64_t time,
                      std::int64_t player) override;
  std::vector<BoardEntry> ScanBests(const std::string& board, const std::string& period, std::int64_t afterPlayer,
                                    std::int64_t limit) override;
  std::vector<std::pair<std::int64_t, std::string>> NamesOf(const std::vector<std::int64_t>& players) override;

  bool KnowsDevice(const std::string& deviceHash) override;
  void SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires,
                       std::int64_t now) override;
  std::optional<SignInResult> ClaimTransfer(const TransferClaim& claim) override;
  bool ChooseName(std::int64_t player, const std::string& name, const std::string& nameKey,
                  const std::string& lookalikeKey) override;
  std::int64_t FillLookalikeKeys(const std::function<std::string(const std::string& name)>& keyOf) override;
  Ticket IssueTicket(const TicketIssue& issue) override;
  std::optional<Ticket> FindTicket(const std::string& id) override;
  DailyGame DailyGameOf(const DailyGame& proposal, std::int64_t now) override;
  std::optional<std::int64_t> RunOwner(const std::string& replayKey) override;
  std::optional<std::int64_t> UploadOwner(const std::string& uploadHash) override;
  std::optional<std::int64_t> GameOwner(const std::string& gameKey) override;
  std::optional<Upload> UploadOfText(const std::string& uploadHash) override;
  std::optional<Upload> FindUpload(const std::string& id) override;
  QueueLoad LoadOfQueue(std::int64_t player, std::int64_t since, std::int64_t priority) override;
  bool QueueUpload(const Upload& upload) override;
  std::optional<Upload> TakeUpload(std::int64_t now, std::int64_t leaseMs, std::int64_t mostPriority) override;
  void FinishUpload(const std::string& id, int status, const std::string& answer, std::int64_t now) override;
  std::int64_t DropUploads(std::int64_t before) override;
  std::int64_t ServingProcesses(const std::string& process, std::int64_t now, std::int64_t since) override;
  std::unique_ptr<LimitCounts> OpenLimitCounts() override;
  void RememberRefused(const std::string& hash, std::int64_t player, std::int64_t now) override;
  bool WasRefused(const std::string& hash) override;
  Refusals RefusalsSince(std::int64_t player, std::int64_t since) override;

private:
  struct PendingWrite;
  class Checkpointer;
  void Migrate();
  // Runs `work` inside a write transaction shared with the writes that queued meanwhile (see Submit);
  // returns what it returned once that transaction is on disk, or throws what it threw.
  template <class Work> auto Write(Work&& work);
  void Submit(PendingWrite& write);
  void RunBatch(const std::vector<PendingWrite*>& batch);

  std::string path_;
  Settings settings_;
  ConnectionPool<SqliteConnection> pool_;
  std::unique_ptr<Checkpointer> checkpointer_; // outlives writer_, whose commits wake it
  // Group commit: the writes of this process queue here, and the one at the front runs every write
  // queued up to then in one transaction, each in a savepoint of its own, with one fsync for all of
  // them. Writes take turns anyway, so a queue of them never holds the connections reads need (with
  // WAL, reads never wait for a writer); other processes still meet the file lock.
  std::mutex queueMutex_;
  std::deque<PendingWrite*> queue_;
  std::unique_ptr<SqliteConnection> writer_; // used by the front of the queue only
};

} // namespace pondle::server
