#pragma once
#include "replay/Replay.h"
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondle::replay {

// Limits of a readable replay. A replay beyond one is refused before anything is played.
constexpr std::size_t MaxReplayBytes = 8u << 20;       // the whole text
constexpr std::int64_t MaxReplayTicks = 3 * 3600 * 60; // three hours of play
constexpr std::size_t MaxReplayEvents = 1'000'000;     // input events
constexpr std::size_t MaxReplayDepth = 16;             // nesting of JSON arrays and objects
constexpr std::int32_t MaxReplayCoordinate = 1 << 24;  // |x|, |y| in world steps (1/64 unit)
constexpr std::size_t MaxTicketLength = 64;            // the server's ticket id
constexpr int ReplayVersion = 1;

// The five documents a replay carries, in the order they are hashed.
const std::vector<std::string>& ReplayDocumentKeys();
// The controls whose presses a replay records: the play screen's and its panels'. A press of any other
// control (a front-end's own screen) changes nothing the game decides and is not recorded.
bool IsReplayControl(std::string_view name);

// A parsed replay, or why the text is not one (one line, naming the member or the limit).
struct ReadResult {
  std::optional<Replay> replay;
  std::string error;
};

// Parses and checks a replay: format and version, members and their ranges, events in tick order and
// within the tick count, known control names, checkpoints in order, the limits above, and the five
// documents loading without a parse error. Never throws; any input gives a replay or an error.
ReadResult ReadReplay(std::string_view text);

// The replay as one line of compact JSON: ticks and pointer positions are delta-encoded integers.
std::string WriteReplay(const Replay& replay);

// The key of the game a replay records: SHA-256, in lower-case hex, over the replay as WriteReplay writes it with
// its version label, ticket, checkpoints and result emptied. The game is decided by the documents, the seed, the
// budget, the start and the inputs, so the same game under another label, ticket or claimed result has this key.
std::string GameKey(const Replay& replay);

// The identity of a set of documents: SHA-256, in lower-case hex, over each key in the order of
// ReplayDocumentKeys() as "<key>\n<byte length>\n<bytes>" (a missing key counts as empty).
std::string DocumentsHash(const std::map<std::string, std::string>& documents);

// A checkpoint hash as 16 lower-case hex digits, and back (false for anything else).
std::string HashToHex(std::uint64_t hash);
bool HashFromHex(std::string_view text, std::uint64_t& hash);

} // namespace pondle::replay
