#pragma once
#include <any>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace pondle::server {

// What a game came to: the replay's recorded result, or what playing it computed.
struct RunResult {
  std::int64_t score = 0;
  std::int64_t level = 0;
  std::int64_t steps = 0;
  std::int64_t ticks = 0;
  bool operator==(const RunResult&) const = default;
};

// A replay that reads well, before it is played.
struct ReadRun {
  std::string documentsHash; // the document-set hash of the documents it embeds
  std::string gameKey;       // a digest of what decides the game (documents, seed, budget, inputs)
  std::int64_t ticks = 0;    // the tick count it claims
  std::string game;          // the version label of the game that recorded it
  RunResult claimed;         // its recorded result
  std::any replay;           // the parsed replay, for Play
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
  // Plays a replay read by Read; the computed result, or why it does not verify (a differing checkpoint).
  virtual std::variant<RunResult, std::string> Play(const ReadRun& run) const = 0;
};

} // namespace pondle::server
