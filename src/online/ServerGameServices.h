#pragma once
#include "online/ClientEntries.h"
#include "online/HttpTransport.h"
#include "online/KeyValueStore.h"
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include "platform/GameServices.h"
#include "platform/Log.h"
#include "platform/memory/MainThreadQueue.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace pondle::online {

// Game services backed by the game's server (`pondle-server`): the player is made or found by a device
// key kept in the store; the saved record lives in the server's saved games; a finished game's replay
// goes to the server, which plays it and ranks what it computed. The score and level reports of the game
// are only kept on this device (the screen shows them when the server cannot be reached).
//
// Nothing waits on the network to be kept: a commit and a finished game go into an outbox in the store
// first and are sent from there, one request at a time, whenever the server answers; an item leaves the
// outbox only once the server has answered it for good (a run it already has, 409, counts as sent; one it
// refuses, 4xx, is dropped with an error line). A sign-in that reaches no server still signs in, so play
// and saving go on offline; a saved game opened offline is the last one seen or the one waiting to go.
// A game in progress can be kept as it stands; one that an earlier launch left unfinished can be sent.
//
// Every completion runs on the main thread at a later pump of the queue, never inside the call.
class ServerGameServices : public platform::GameServices {
public:
  static constexpr std::size_t KeptRuns = 20;     // finished games waiting to be sent; older ones go
  static constexpr std::size_t KeptReports = 200; // per board, this device's own reports
  // Unused issued games kept for offline play: few, as the server ranks only a player's newest few and
  // counts tickets that go unused against them. Online, a new game starts from a ticket asked for as it
  // starts (AskFreshGame); a kept one starts it only when no answer comes in time.
  static constexpr std::size_t KeptTickets = 3;
  // A kept ticket older than this is replaced once the server answers (it stays until then): a ticket ranks
  // only when its run arrives within the server's ticket_days (2 by default) of its issue, so a kept one
  // stays good for an offline stretch of a day or more, at the cost of a few unused tickets a day.
  static constexpr std::int64_t KeptTicketHours = 24;
  static constexpr int FirstRetryPumps = 60;        // about a second at 60 frames per second
  static constexpr int LongestRetryPumps = 60 * 30; // retries back off to one in about half a minute

  ServerGameServices(std::unique_ptr<HttpTransport> transport, std::unique_ptr<KeyValueStore> store,
                     platform::MainThreadQueue& mainThread, platform::Clock& clock, platform::Log& log,
                     std::function<std::uint32_t()> entropy);
  ~ServerGameServices() override;
  ServerGameServices(const ServerGameServices&) = delete;
  ServerGameServices& operator=(const ServerGameServices&) = delete;

  // GameServices
  void Initialise(const ClientConfig& config) override { savedGameClient_ = config.savedGames; }
  bool HasSavedGameClient() override { return savedGameClient_; }
  void Authenticate(std::function<void(bool ok)> done) override;
  bool IsAuthenticated() override { return signedIn_; }
  void OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) override;
  void ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) override;
  void CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                       std::function<void(Status)> done) override;
  std::int64_t PlayedTimeMs(int handle) override;
  void ReportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool ok)> done) override;
  void ShowLeaderboards() override;
  void SubmitRun(const std::string& replay) override;
  void KeepUnfinishedRun(const std::string& replay) override;
  std::string CutShortRun() override;
  void SendCutShortRun() override;
  void DropCutShortRun() override;
  // The ticket asked for by AskFreshGame when it came in time, else the oldest kept one.
  std::optional<IssuedGame> TakeIssuedGame(const std::string& documents) override;
  // POST /v1/games for the game about to start; a top-up of the kept tickets already in flight serves it
  // (its answer is as fresh), so no more tickets are issued than the games and the kept few need. One that
  // comes after the game started without it joins the kept ones in place of the one that game took.
  void AskFreshGame(const std::string& documents, std::function<void(bool fresh)> done) override;
  // POST /v1/games {"gift":true}: the gift the server grants with a ticket, kept on the device with its game
  // until a game starts with it; a ticket granted with no gift (none due yet) joins the kept ones.
  void ClaimGift(std::function<void(int steps)> done) override;
  std::optional<IssuedGame> TakeGiftGame(const std::string& documents, int steps) override;
  DailyEntry Daily() override;
  void RefreshDaily() override;
  void StartDaily(const std::string& documents,
                  std::function<void(std::optional<DailyStart> start, std::string error)> done) override;

  // The snapshot's view: {"signedIn", "save": {"bytes", "playedMinutes"} | null, "leaderboards": this
  // device's reports, "online": {"server", "player", "name", "reachable", "pendingSaves", "pendingRuns",
  // "queuedRun", "sentRuns", "lastRun", "serverGameVersion", "tickets", "freshTicket", "gamesFromFresh",
  // "gamesFromKept"}}; "queuedRun" says the first run of the outbox waits on the server (202) for its answer;
  // "serverGameVersion" is the game version the server said it plays when it refused a game of this one, or
  // null; "tickets" the unused issued games kept; "freshTicket" "asked" while a ticket for the game about to
  // start is awaited, "held" once it came, else null; the last two count the new games of this process that
  // started from a fresh ticket and from a kept one.
  nlohmann::json View(const std::string& saveName);
  // Draws the leaderboard screen; the front-end sets it once its engine exists. Empty: only logged.
  std::function<void(const Leaderboards&)> showScreen;
  // Called when the server refused a finished game because it plays another version of the game (named here):
  // the front-end offers the player an update. Empty: only logged.
  std::function<void(const std::string& serverGameVersion)> otherVersion;
  // The headers that name a finished game's upload by its text and its game, for a server that answers one it
  // already has from the request's head (the front-end sets it; the rules that read a replay sit above this
  // room). Empty: uploads go without them and are answered from their bodies.
  std::function<HttpTransport::Headers(const std::string& replay)> runUploadHeaders;
  // The server's board for a leaderboard id of the game ("score_ranking" → "score").
  static std::string BoardFor(const std::string& leaderboardId);
  // The line under the boards for the server's answer to the last game sent: its ranked score and level
  // (and its place on the daily board), or that it was not ranked and, shortly, why.
  static text::Message LastRunNote(const nlohmann::json& answer);
  // A reason the server gave for not ranking a run, short and plain.
  static std::string ShortWhy(const std::string& why);
  // The device key this store signs in with (made at the first use).
  std::string DeviceKey();

  // Moving the player to another phone. A one-time code for another device to sign in as this player, with
  // the time it expires (ISO 8601); on failure both are empty and `error` says why.
  void RequestTransferCode(std::function<void(std::string code, std::string expires, std::string error)> done) override;
  // Signs this device's key in as the player of a code given on another device: from then on the saved
  // record, the boards and the runs are that player's. What waited on the device for the player it leaves
  // (commits, runs, issued games) is dropped with a log line, and saved games opened before no longer take a
  // commit; the device is signed in. `error` is empty when the claim succeeded.
  void ClaimTransferCode(const std::string& code, std::function<void(std::string error)> done) override;
  // The name the boards show for the player: on success the name as the server stored it and an empty error;
  // else the server's reason ("taken": another player has it) or that no server answered.
  void ChooseName(const std::string& name, std::function<void(std::string stored, std::string error)> done) override;
  bool OffersAccount() override { return true; }
  bool OffersDaily() override { return true; }
  std::string PlayerName() override;
  // Today's daily game (GET /v1/daily, then its own ticket: POST /v1/games {"daily": day}); `ranked` is false
  // for a later attempt of the day (practice). On failure `error` says why and the game is empty.
  struct DailyGame {
    std::string day, closes; // YYYY-MM-DD (UTC); when its board stops taking runs, ISO 8601
    IssuedGame game;
    bool ranked = false;
    std::string documents; // the hash of the documents it is played on
  };
  void TakeDailyGame(std::function<void(DailyGame daily, std::string error)> done);

private:
  using Response = HttpTransport::Response;
  enum class SignIn { Done, NoAnswer, Refused };
  struct Opened {
    std::string name;
    std::int64_t version; // the server's version the handle's bytes build on
    std::int64_t playedMs;
    std::vector<std::uint8_t> bytes;
  };

  // requests
  void Call(HttpTransport::Request request, std::function<void(const Response&)> done);
  void Register(std::function<void(SignIn)> done);
  // Runs `then` with a token when one can be had; with none (no answer, refused) it runs `then` all the same.
  void WithToken(std::function<void()> then);
  // outbox
  void Flush();
  void SendSave(const std::string& name);
  void SendRun();
  void RetryLater(int atLeastPumps = 0);
  void Answered(); // the server answered: retries start again from the shortest wait
  void EnqueueRun(const std::string& replay);
  // Asks the server for issued games, one at a time: the fresh one a game waits for, then until KeptTickets
  // kept ones are younger than KeptTicketHours; stops at the first failure. `answered` runs once the first
  // request has its answer (or none is made).
  void FetchTickets(std::function<void()> answered = {});
  // A kept ticket that came more than KeptTicketHours ago, and the number of kept ones that did not.
  bool DueForReplacement(const nlohmann::json& ticket);
  std::size_t FreshKeptTickets(const nlohmann::json& tickets);
  // Adds an issued game to the kept ones; beyond KeptTickets the oldest of those due for replacement goes,
  // else the oldest.
  void KeepTicket(nlohmann::json ticket);
  // Tells the game waiting in AskFreshGame whether its ticket came.
  void AnswerFreshGame(bool fresh);
  // GET /v1/daily, then, when `wanted` agrees to the server's day, a ticket for it (POST /v1/games).
  void AskDaily(std::function<bool(const std::string& day)> wanted,
                std::function<void(DailyGame daily, std::string error)> done);
  // The daily game kept on the device ({"day", "closes", "ticket", "seed", "documents", "played", "sent",
  // "rank", "why"}), or null; one whose board has closed is dropped here.
  nlohmann::json KeptDaily();
  void KeepDaily(nlohmann::json daily);
  // Whether a run of the game of `ticket` waits on this device: in the outbox, or kept in progress or cut short.
  bool RunOfTicketKept(const std::string& ticket);
  // The kept ranked attempt, started but with no run of it anywhere on this device, is asked for again; given
  // again (no run of it reached the server), it is unplayed once more.
  void ReclaimUnplayedDaily(const nlohmann::json& kept);
  // The server answered a run: when it is the kept daily game's ranked attempt, what the board made of it.
  void DailyAnswered(const std::string& replay, const nlohmann::json& answer, const std::string& refused);
  // store
  // The entry under `key` as checked (online/ClientEntries.h), or `fallback` (of the entry's kind) when it is
  // absent or nothing in it reads.
  nlohmann::json Load(const std::string& key, nlohmann::json fallback);
  // Keeps the text of an entry that did not read under "<key>.unreadable" and stores what still reads in its
  // place, with one error line.
  void SetAside(const std::string& key, const std::string& text, const EntryCheck& check,
                const nlohmann::json& repaired);
  void Keep(const std::string& key, const nlohmann::json& value);
  bool Registered() { return store_->Get("player").has_value(); }
  // Runs `work` at the `pumps`-th pump from now (1: the next).
  void Post(std::function<void()> work, int pumps = 1);
  void Finish(Opened opened, std::function<void(Status, int)> done);
  std::string ErrorOf(const Response& response) const;

  std::unique_ptr<HttpTransport> transport_;
  std::unique_ptr<KeyValueStore> store_;
  platform::MainThreadQueue& mainThread_;
  platform::Clock& clock_;
  platform::Log& log_;
  std::function<std::uint32_t()> entropy_;
  bool savedGameClient_ = false;
  bool signedIn_ = false;
  bool reachable_ = false;                               // the last request got an answer
  std::string token_;                                    // kept in memory only; a launch signs in again
  bool flushing_ = false;                                // an outbox request is in flight
  bool fetchingTicket_ = false;                          // a POST /v1/games is in flight
  std::function<void(bool fresh)> freshWanted_;          // a game about to start waits for a fresh ticket
  std::optional<nlohmann::json> freshTicket_;            // the one that came for it, until the game takes it
  std::optional<nlohmann::json> grantedGift_;            // the gift granted in this process and its game, as kept
  std::int64_t gamesFromFresh_ = 0, gamesFromKept_ = 0;  // new games of this process, by their ticket
  bool fetchingDaily_ = false;                           // today's daily game is being asked for
  bool askedDailyRank_ = false;                          // a read of the daily board's own place is in flight
  std::string dailyInPlay_;                              // the ranked daily attempt started in this process
  std::vector<std::function<void(SignIn)>> registering_; // waiting for the sign-in under way
  bool retryScheduled_ = false;
  int retryPumps_ = FirstRetryPumps;
  int refusedTokens_ = 0; // 401s in a row, so a server that keeps refusing is not asked in a tight loop
  std::int64_t sentRuns_ = 0;
  // The first game of the outbox as the server queued it (202): its id, asked for until its answer comes.
  std::string queuedReplay_, queuedRun_;
  std::string serverGameVersion_; // named by the server when it refused a game of this version
  std::map<int, Opened> opened_;
  int nextHandle_ = 1;
  std::map<std::string, std::string> reportedDamage_; // by key, the unreadable text already logged
  // Completions still queued when the services go away must not run.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace pondle::online
