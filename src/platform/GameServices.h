#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pondle::platform {

// The game-services SDK: sign-in, cloud saved games and leaderboards.
// Every completion runs exactly once, on the main thread, never inside the call that started it.
class GameServices {
public:
  virtual ~GameServices() = default;

  // set-up, once before any other call
  struct ClientConfig {
    bool debugLogging = false;
    bool savedGames = false; // without it there is no saved-game client
  };
  // Initialises the SDK and makes it the one that serves sign-in, scores and the leaderboard screen.
  virtual void Initialise(const ClientConfig& config) { (void)config; }
  // Whether a saved-game client exists; without one no saved-game call may be made.
  virtual bool HasSavedGameClient() { return true; }

  // sign-in
  virtual void Authenticate(std::function<void(bool ok)> done) = 0;
  virtual bool IsAuthenticated() = 0;

  // saved games; a handle names an opened saved game, 0 is none
  enum class Status { Ok, Error };
  // Opens by name from the network (never a device cache), resolving conflicts by "most recently saved
  // wins"; creates a missing name empty.
  virtual void OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) = 0;
  virtual void ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) = 0;
  // Replaces the bytes atomically and sets the metadata's total played time. The handle stays open
  // afterwards and, after a successful commit, names the committed version.
  virtual void CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                               std::function<void(Status)> done) = 0;
  // Total played time stored with an opened saved game, in milliseconds.
  virtual std::int64_t PlayedTimeMs(int handle) = 0;

  // leaderboards
  virtual void ReportScore(std::int64_t score, const std::string& leaderboardId, std::function<void(bool ok)> done) = 0;
  // Shows the services' own leaderboard screen.
  virtual void ShowLeaderboards() = 0;

  // runs: services that rank what they compute from a game's replay take the replay of each game played
  // by a signed-in player. The others ignore these calls, and their leaderboards are the score reports.
  // The replay of a finished game (at game over or when the player leaves it).
  virtual void SubmitRun(const std::string& replay) { (void)replay; }
  // The game in progress as it stands, kept on the device (replacing the one kept before) so that a game
  // cut short by closing the app is not lost.
  virtual void KeepUnfinishedRun(const std::string& replay) { (void)replay; }
  // The game an earlier launch left unfinished, "" when there is none; it stays until sent or dropped.
  virtual std::string CutShortRun() { return {}; }
  // Sends the game an earlier launch left unfinished, as far as it went.
  virtual void SendCutShortRun() {}
  // Forgets it (a game resumed from it is sent whole when it ends).
  virtual void DropCutShortRun() {}

  // issued games: services that rank only the games they issued hand out a seed with a ticket for the
  // next game, kept on the device so that games played offline rank too.
  struct IssuedGame {
    std::string ticket; // kept in the game's replay
    std::uint32_t seed = 0;
  };
  // Takes one for the game about to start on the documents of hash `documents` (it is used up; one issued
  // for other documents, which could never rank, is dropped); none when the device holds none, and the game
  // draws its own seed (its run does not rank).
  virtual std::optional<IssuedGame> TakeIssuedGame(const std::string& documents) {
    (void)documents;
    return std::nullopt;
  }
  // Asks for a game issued just now for the new game the player is starting on the documents of hash
  // `documents`: a kept one is for when no answer comes. `done` runs once, with true when one came (the next
  // TakeIssuedGame gives it) and false when none will (no server, refused, or TakeIssuedGame was called
  // first: the game did not wait, and one coming later joins the kept ones). The others answer false at once.
  virtual void AskFreshGame(const std::string& documents, std::function<void(bool fresh)> done) {
    (void)documents;
    if (done) done(false);
  }

  // the menu's gift: services that rank a gift only when they granted it hand it out with the game it goes
  // into. Asks for one: `steps` > 0 is the gift granted, its game kept until TakeGiftGame; 0 when none was
  // granted (no server answered, or none is due there), and the menu draws the gift on the device.
  virtual void ClaimGift(std::function<void(int steps)> done) {
    if (done) done(0);
  }
  // The game a gift of `steps` was granted with, for the new game about to start with that gift on the
  // documents of hash `documents`, or none. A kept gift's game goes once a game starts with any gift.
  virtual std::optional<IssuedGame> TakeGiftGame(const std::string& documents, int steps) {
    (void)documents;
    (void)steps;
    return std::nullopt;
  }

  // the daily game: one game for every player each UTC day, started from the menu. The day's first
  // attempt ranks on the day's own board; later attempts are practice. Services without one have none.
  struct DailyEntry {
    enum class State {
      None,     // no daily game kept, and none can be had now (no server, or none answers)
      Fetching, // today's is being asked for
      Ranked,   // the day's ranked attempt is kept on the device, not yet played
      Practice, // the day's ranked attempt was played; another attempt is practice
    };
    State state = State::None;
    std::string day;            // YYYY-MM-DD (UTC) of the game kept
    bool waitingToSend = false; // Practice: the ranked attempt's run has no answer yet
    int rank = 0;               // Practice: its place on the day's board (0: not known, or not ranked)
    std::string why;            // Practice: why it did not rank, short and plain, when it did not
  };
  // Whether these services have a daily game at all (a server's do; a device's own keep none).
  virtual bool OffersDaily() { return false; }
  virtual DailyEntry Daily() { return {}; }
  // Asks for today's daily game when none is kept for today and the services can reach their server, and
  // for the ranked attempt's place on its board.
  virtual void RefreshDaily() {}
  // The game of a daily attempt about to start on the documents of hash `documents`: the kept ranked
  // attempt (used up now), else a practice game asked of the server. Without one `error` says why (NoServer
  // when no server answered).
  struct DailyStart {
    IssuedGame game;
    bool ranked = false;
    std::string day;
  };
  virtual void StartDaily(const std::string& documents,
                          std::function<void(std::optional<DailyStart> start, std::string error)> done) {
    (void)documents;
    if (done) done(std::nullopt, "no daily game here"); // never asked: Daily() says None
  }

  // the player's account: services that keep the player on a server can move it to another device and
  // give it a chosen name. The others offer none of it (OffersAccount() false) and answer these calls at
  // once with NotOffered; callers ask OffersAccount() first and hide what is not offered.
  virtual bool OffersAccount() { return false; }
  // The name the boards show for the player, "" when none is known yet.
  virtual std::string PlayerName() { return {}; }
  // The reasons the screens tell apart; any other reason is the server's own words.
  static constexpr const char* NotOffered = "these game services keep no account";
  static constexpr const char* NoServer = "the game's server cannot be reached";
  static constexpr const char* UnknownCode = "unknown, used or expired code";
  static constexpr const char* TooManyTries = "too many tries";
  static constexpr const char* NameTaken = "taken";
  // A one-time code for another device to sign in as this player, with the time it expires (ISO 8601, UTC);
  // on failure both are empty and `error` says why.
  virtual void RequestTransferCode(std::function<void(std::string code, std::string expires, std::string error)> done) {
    if (done) done({}, {}, NotOffered);
  }
  // Signs this device in as the player of a code given on another device; `error` is empty when it did.
  virtual void ClaimTransferCode(const std::string& code, std::function<void(std::string error)> done) {
    (void)code;
    if (done) done(NotOffered);
  }
  // The name the boards show for the player: the stored name, or why it was refused (NameTaken, the rule it
  // broke in the server's words, NoServer).
  virtual void ChooseName(const std::string& name, std::function<void(std::string stored, std::string error)> done) {
    (void)name;
    if (done) done({}, NotOffered);
  }
};

} // namespace pondle::platform
