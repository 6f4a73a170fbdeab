#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace pondle::server {

// What a game came to: the replay's recorded result, or what playing it computed.
struct RunResult {
  std::int64_t score = 0;
  std::int64_t level = 0;
  std::int64_t steps = 0;
  std::int64_t ticks = 0;
  bool operator==(const RunResult&) const = default;
};

// What playing a run computed: its result, and the numbers the boards take from it.
struct PlayedRun {
  RunResult result;
  std::int64_t reportedScore = 0; // the highest score the game reported (after a capture, before any credit)
  std::int64_t levelSetUp = 0;    // the highest level the game set up
};

// A replay that reads well, before it is played.
struct ReadRun {
  std::string documentsHash; // the document-set hash of the documents it embeds
  std::string gameKey;       // a digest of what decides the game (documents, seed, budget, inputs): the same game
                             // whoever sends it, under whatever ticket
  std::int64_t ticks = 0;    // the tick count it claims
  std::string game;          // the version label of the game that recorded it
  RunResult claimed;         // its recorded result
  std::uint32_t seed = 0;
  std::int64_t startLevel = 1;
  std::int64_t budget = 0;
  std::vector<std::int64_t> budgets; // the budgets a game on its documents can start with: initial_step plus
                                     // nothing or one of the gift sizes
  std::string ticket;                // the server-issued game it says it was played from; empty: none
  std::any replay;                   // the parsed replay, for Play
};

// The game's own code, as the server uses it to check a run. Read is cheap and done on the request's
// thread; Play runs the whole game and is done on the verification pool. Both are safe to call from
// several threads at once.
class RunVerifier {
public:
  virtual ~RunVerifier() = default;
  // The version label of the game this verifier plays: a replay under another label may mean another game.
  virtual std::string GameVersion() const = 0;
  // The document-set hash of the five documents the server serves (key to text).
  virtual std::string DocumentsHash(const std::map<std::string, std::string>& documents) const = 0;
  // Parses a replay; a variant holding the error line when it is not a readable replay.
  virtual std::variant<ReadRun, std::string> Read(const std::string& text) const = 0;
  // Plays a replay read by Read; what it computed, or why it does not verify. Play stops at the first
  // checkpoint that differs or is missing, so a forged replay costs no more than the ticks before it.
  virtual std::variant<PlayedRun, std::string> Play(const ReadRun& run) const = 0;
  // Whether `later` is `earlier` played on (a game sent at its game-over board, then revived): the same
  // game (documents, seed, budget, start, ticket), the very inputs of `earlier` up to its last tick and
  // none other there, and more ticks after them. Both were read by Read.
  virtual bool Extends(const ReadRun& earlier, const ReadRun& later) const = 0;
};

} // namespace pondle::server
