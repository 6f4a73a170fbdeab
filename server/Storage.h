#pragma once
#include "AdminRecords.h"
#include "LimitCounts.h"
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace pondle::server {

// What the storage engines keep. Times are milliseconds since 1970 (UTC); a board period is "all" or a
// UTC day "YYYY-MM-DD". Secrets (tokens, device keys) reach the storage only as SHA-256 digests.

struct SignInRequest {
  std::string deviceHash;
  std::optional<std::string> name; // none keeps a known player's name
  std::string generatedName;       // the name of a new player who gave none
  std::string tokenHash;
  std::int64_t tokensKept = 8; // the player's newest tokens left valid, this one included
  bool mayCreate = true;       // false: an unknown device creates no player (the address is at its quota)
  std::int64_t now = 0;
};

struct SignInResult {
  std::int64_t player = 0;
  std::string name;
  bool created = false; // player 0: the device is unknown and no player was created (mayCreate was false)
  bool banned = false;  // a transfer claim of a banned player's code: nothing moved, the code is left as it was
};

struct SaveRecord {
  std::int64_t version = 0;
  std::string bytesBase64;
  std::int64_t playedMinutes = 0;
  std::int64_t modified = 0;
};

struct SaveWrite {
  std::int64_t player = 0;
  std::string name;
  std::int64_t baseVersion = 0;
  std::string bytesBase64;
  std::int64_t playedMinutes = 0;
  std::int64_t now = 0;
};

struct SaveWriteResult {
  std::int64_t version = 0;
  std::int64_t replacedVersion = 0; // the version this write replaced (0: none)
};

// One verified run; the boards receive what the server computed.
struct RunRecord {
  std::int64_t player = 0;
  std::string replayKey; // the game's key: the same game (documents, seed, budget, inputs) has one, whatever ticket
  std::string documentsHash;
  std::int64_t score = 0; // what the score board takes: the highest score the game reported
  std::int64_t level = 0; // what the level board takes: the highest level the game set up
  std::int64_t ticks = 0;
  std::string day; // the day board it counts on: the UTC day its ticket was issued
  std::int64_t now = 0;
  bool countRanks = true; // false leaves every rank 0, for a caller that ranks from an index of its own
  std::string ticket;     // the server-issued game it was played from (used up with the run); empty: none
  bool ranked = true;     // false: kept for its player, on no board
  std::string daily;      // the daily game's day when the run is its player's ranked attempt at it, else empty
  // The replay key of the earlier run of the same ticket that this one extends (the same game played on, as
  // after a revive): that run stops ranking and this one takes its ticket. Empty: none.
  std::string extends;
  std::string uploadHash; // digest of the text it was uploaded as
  // The queued upload it came from, marked done with `answer` (status 200) in the same transaction; empty:
  // none.
  std::string upload;
  std::string answer;
};

// A board and period a ranked run raises its player's best on, with the value it takes there.
struct RaisedBest {
  std::string board;
  std::string period;
  std::int64_t value = 0;
};

// The boards a ranked run raises, for every engine: a daily game ranks on its own board only (its day's);
// any other game on the score and level boards, all time and on `day`.
inline std::vector<RaisedBest> BoardsRaised(std::int64_t score, std::int64_t level, const std::string& day,
                                            const std::string& daily) {
  if (!daily.empty()) return {{"daily", daily, score}};
  return {{"score", "all", score}, {"score", day, score}, {"level", "all", level}, {"level", day, level}};
}

struct BoardRank {
  std::string board;
  std::string period;
  std::int64_t rank = 0;
  std::int64_t value = 0;
  std::int64_t time = 0;
};

struct RunRecordResult {
  bool duplicate = false;
  std::vector<BoardRank> ranks; // the player's rank on each board and period after the run
};

struct BoardEntry {
  std::int64_t rank = 0;
  std::int64_t player = 0;
  std::string name;
  std::int64_t value = 0;
  std::int64_t time = 0;
};

struct BoardQuery {
  std::string board;
  std::string period;
  std::int64_t limit = 10;
  std::optional<std::int64_t> player; // the asking player, for `me` and `aroundMe`
  bool aroundMe = false;
};

struct BoardPage {
  std::vector<BoardEntry> entries;
  std::optional<BoardEntry> me;
};

// A game the server issued: the player plays it from this seed and these documents.
struct Ticket {
  std::string id;
  std::int64_t player = 0;
  std::uint32_t seed = 0;
  std::string documentsHash;
  std::int64_t issued = 0;
  std::string daily;        // the daily game's day, or empty for an ordinary game
  bool rankedDaily = false; // the player's first ticket for that day's game: the attempt that ranks
  bool used = false;        // a run was accepted from it
  bool voided = false;      // dropped unused when the player held too many
  std::string runKey;       // the replay key of the run that used it, when used
  std::int64_t gift = 0;    // steps of a gift the server granted with it: its game starts with that many more
};

struct TicketIssue {
  Ticket ticket;               // rankedDaily, used and voided are decided by the storage
  std::int64_t unusedKept = 6; // the player's newest unused tickets left valid, this one included
  // A ticket (not of the daily game) issued while the player has this many unused tickets issued since
  // `unusedSince` is voided at once: taking seeds to study and never play them is not free.
  std::int64_t unusedPerDay = 10;
  std::int64_t unusedSince = 0;
  // ticket.gift, asked for: granted unless the player was granted one after `giftSince` (then 0).
  std::int64_t giftSince = 0;
};

// The daily game: one seed and one document set for a UTC day.
struct DailyGame {
  std::string day;
  std::uint32_t seed = 0;
  std::string documentsHash;
};

// How many replays a player sent that were refused since a moment, and the latest one's time.
struct Refusals {
  std::int64_t count = 0;
  std::int64_t last = 0;
};

// A run upload, kept from its arrival until a verification worker has played it, and its answer for a while
// after (the sender asks for it again by its id, or by sending the same text).
struct Upload {
  std::string id;
  std::int64_t player = 0;
  std::string uploadHash;    // the digest of its text
  std::string gameKey;       // its game's key while it waits: the same game sent by another waits for this one
  std::string replay;        // its text, compressed (ReplayCompression), while it waits
  std::int64_t priority = 0; // lower first: a fresh ticket's runs, then other ranked ones, then runs that rank nowhere
  std::int64_t ticks = 0;    // the ticks it claims: what its sender's verification budget is charged
  std::int64_t queued = 0;
  std::int64_t attempts = 0;   // times a worker took it (more than one: a worker's lease ran out)
  std::int64_t done = 0;       // when it was answered; 0 while it waits
  std::int64_t leaseUntil = 0; // a worker holds it until then
  int status = 0;              // its answer, once done
  std::string answer;
};

// What the verification queue holds now, and what one player sent to it lately.
struct QueueLoad {
  std::int64_t waiting = 0;     // uploads of all players waiting or being played, of the priority asked or lower
  std::int64_t playerTicks = 0; // the ticks claimed by the player's uploads since the moment asked for
};

// A one-time code that signs a new device in as its player.
struct TransferClaim {
  std::string codeHash;
  std::string deviceHash;
  std::string tokenHash;
  bool signOutOthers = false; // the player's other devices and tokens are revoked
  std::int64_t tokensKept = 8;
  std::int64_t now = 0;
};

// The storage failed (connection lost, disk full, timed out waiting): the request answers 503.
struct StorageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// While it lives, the storage calls of the thread that asked for it share one pooled connection.
struct ConnectionHold {
  virtual ~ConnectionHold() = default;
};

// One interface, one implementation per engine. Every operation is one transaction, safe to call from
// many threads at once, and consistent across several server processes sharing one database.
class Storage {
public:
  virtual ~Storage() = default;

  // For one request's calls: they wait for a pooled connection once instead of once a call. None when
  // the engine pools nothing.
  virtual std::unique_ptr<ConnectionHold> HoldConnection() { return nullptr; }

  // players
  virtual SignInResult SignIn(const SignInRequest& request) = 0; // creates or finds by device
  // The token's player; none for an unknown token or one unused since `usedSince`. A use is recorded at
  // most once per TokenUseRecordedMillis, so reads stay reads.
  static constexpr std::int64_t TokenUseRecordedMillis = 24 * 3600 * 1000;
  virtual std::optional<std::int64_t> PlayerOf(const std::string& tokenHash, std::int64_t usedSince,
                                               std::int64_t now) = 0;
  // Where the storage reports a fault it lives through, such as a rank index away and back: a line for
  // each change, not one for each request. Nothing by default.
  virtual void SetLog(std::function<void(const std::string&)>) {}
  // When the first player was created: the game's first day. None while there is no player.
  virtual std::optional<std::int64_t> FirstPlayerCreated() = 0;
  // Revokes one token (a sign-out); false when it was unknown.
  virtual bool DropToken(const std::string& tokenHash) = 0;
  // Writes a row and commits it, so a database that takes no writes (a full disk, read-only) fails here.
  virtual void CheckWrites(std::int64_t now) = 0;
  // saved games
  virtual std::optional<SaveRecord> LoadSave(std::int64_t player, const std::string& name) = 0;
  virtual SaveWriteResult StoreSave(const SaveWrite& write) = 0; // the most recent write always wins
  // configurations the server served, by document-set hash
  virtual void RememberDocuments(const std::string& hash, const std::string& documents, std::int64_t now) = 0;
  virtual bool KnowsDocuments(const std::string& hash) = 0;
  // runs and boards
  virtual bool HasRun(const std::string& replayKey) = 0;
  virtual RunRecordResult RecordRun(const RunRecord& run) = 0; // a known replay key: duplicate, nothing changes
  virtual BoardPage ReadBoard(const BoardQuery& query) = 0;

  // Bans, kept replays, quotas and the operator's commands. A banned player's tokens name no player
  // (PlayerOf), it has no best on any board, and the Api refuses its sign-ins and requests with 403;
  // unbanning revokes those tokens, so the player signs in afresh.
  virtual bool IsBanned(std::int64_t player) = 0;
  virtual bool IsBannedToken(const std::string& tokenHash) = 0; // a token of a banned player
  virtual SaveUsage SavesOf(std::int64_t player, const std::string& exceptName) = 0;
  virtual void KeepReplay(const std::string& replayKey, const std::string& compressed, std::int64_t now) = 0;
  // The kept replay of a run, as KeepReplay had it; none when it was never kept or has been dropped.
  virtual std::optional<std::string> KeptReplayOf(const std::string& replayKey) = 0;
  // Drops the kept replays of runs created before `before` that hold no best now; how many.
  virtual std::int64_t DropReplays(std::int64_t before) = 0;
  virtual std::vector<PlayerSummary> Players(const std::string& nameContains, std::int64_t limit) = 0;
  virtual std::optional<PlayerDetail> Player(std::int64_t id) = 0;
  // Sets a name as given, holding no key: it keeps no other player from a name like it. False: no such player.
  virtual bool Rename(std::int64_t player, const std::string& name) = 0;
  virtual bool SetBanned(std::int64_t player, bool banned, std::int64_t now) = 0;  // false: no such player
  virtual std::optional<std::int64_t> RemoveRun(const std::string& replayKey) = 0; // its player; none: no such run
  virtual std::int64_t RecomputeBests() = 0;                                       // players recomputed
  // Kept replays of runs created at or after `since`, ordered by key, `limit` after the key `after`.
  virtual std::vector<KeptReplay> Replays(std::int64_t since, const std::string& after, std::int64_t limit) = 0;
  // A consistent copy of the whole database into a new file (SQLite's online backup); false with `error`
  // when the engine has no such copy or it failed.
  virtual bool Backup(const std::string& file, std::string& error) = 0;
  // What a rank index kept outside the database (RankedStorage) reads from the record. A standing has
  // the player's name and rank 0.
  virtual std::optional<BoardEntry> StandingOf(const std::string& board, const std::string& period,
                                               std::int64_t player) = 0;
  virtual std::int64_t RankOf(const std::string& board, const std::string& period, std::int64_t value,
                              std::int64_t time, std::int64_t player) = 0;
  // Up to `limit` bests of one board and period, players after `afterPlayer` in id order (no names).
  virtual std::vector<BoardEntry> ScanBests(const std::string& board, const std::string& period,
                                            std::int64_t afterPlayer, std::int64_t limit) = 0;
  // The names of the players asked for that exist, in no particular order.
  virtual std::vector<std::pair<std::int64_t, std::string>> NamesOf(const std::vector<std::int64_t>& players) = 0;
  // devices: a player may sign in from several; a device belongs to one player
  virtual bool KnowsDevice(const std::string& deviceHash) = 0;
  // Stores the player's transfer code (replacing an earlier one) valid until `expires`; codes of any player that
  // have expired by `now` go.
  virtual void SetTransferCode(std::int64_t player, const std::string& codeHash, std::int64_t expires,
                               std::int64_t now) = 0;
  // Uses a transfer code once: the device signs in as its player (moving from any player it signed in as).
  // None when the code is unknown, used or expired.
  virtual std::optional<SignInResult> ClaimTransfer(const TransferClaim& claim) = 0;
  // Sets a chosen name unless another player's chosen name has its `nameKey` (its case-folded form) or its
  // `lookalikeKey` (what names that pass for one another share). False: taken.
  virtual bool ChooseName(std::int64_t player, const std::string& name, const std::string& nameKey,
                          const std::string& lookalikeKey) = 0;
  // Gives every chosen name stored without a lookalike key (chosen before names had one) its key; how many.
  virtual std::int64_t FillLookalikeKeys(const std::function<std::string(const std::string& name)>& keyOf) = 0;

  // server-issued games
  // The ticket as stored. A daily ticket asked for while the player's ranked attempt at that day is unused is
  // that attempt again: the attempt is the player's until a run of it arrives, on whichever device.
  virtual Ticket IssueTicket(const TicketIssue& issue) = 0;
  virtual std::optional<Ticket> FindTicket(const std::string& id) = 0;
  // The day's game: the one stored, or `proposal` stored now when the day has none yet.
  virtual DailyGame DailyGameOf(const DailyGame& proposal, std::int64_t now) = 0;
  // The player whose accepted run has this replay key.
  virtual std::optional<std::int64_t> RunOwner(const std::string& replayKey) = 0;

  // The verification queue, shared by every server process on the database. Uploads are answered at once
  // and played by workers (in this process or `pondle-server verify` ones), lower priority first, oldest
  // first, one upload of a player at a time; a worker holds an upload for a lease, and one whose worker
  // died is taken again when the lease runs out.
  // The player whose accepted run or waiting upload is this game.
  virtual std::optional<std::int64_t> GameOwner(const std::string& gameKey) = 0;
  virtual std::optional<Upload> UploadOfText(const std::string& uploadHash) = 0; // without its replay
  virtual std::optional<Upload> FindUpload(const std::string& id) = 0;           // without its replay
  // `waiting` counts the uploads of priority `priority` or lower (those that go first or with one of it).
  virtual QueueLoad LoadOfQueue(std::int64_t player, std::int64_t since, std::int64_t priority) = 0;
  // Queues an upload; false (nothing stored) when its text or its game is queued or accepted already.
  virtual bool QueueUpload(const Upload& upload) = 0;
  // Takes the next upload of priority `mostPriority` or lower whose player has none taken, for `leaseMs`;
  // none when nothing waits. The upload comes with its replay and its attempts, this one counted.
  virtual std::optional<Upload> TakeUpload(std::int64_t now, std::int64_t leaseMs, std::int64_t mostPriority) = 0;
  // Answers an upload that made no run (refused, or a duplicate); nothing when it was answered already.
  virtual void FinishUpload(const std::string& id, int status, const std::string& answer, std::int64_t now) = 0;
  // Drops uploads answered before `before`; how many.
  virtual std::int64_t DropUploads(std::int64_t before) = 0;
  // Notes that the API server process `process` serves now; how many processes were seen since `since`
  // (this one included). Processes not seen for long are forgotten.
  virtual std::int64_t ServingProcesses(const std::string& process, std::int64_t now, std::int64_t since) = 0;
  // The counts of the limits that hold for the whole service, where every process on this storage sees them;
  // none when the storage keeps none.
  virtual std::unique_ptr<LimitCounts> OpenLimitCounts() { return nullptr; }
  // The player whose accepted run was uploaded as exactly this text (by its digest): cheaper than reading it.
  virtual std::optional<std::int64_t> UploadOwner(const std::string& uploadHash) = 0;
  // refused replays, by the digest of the uploaded text
  virtual void RememberRefused(const std::string& hash, std::int64_t player, std::int64_t now) = 0;
  virtual bool WasRefused(const std::string& hash) = 0;
  virtual Refusals RefusalsSince(std::int64_t player, std::int64_t since) = 0;
};

} // namespace pondle::server
