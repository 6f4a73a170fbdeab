#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pondle::server {

// Checks on what clients send, each naming the rule in one line.
namespace validation {

// Device keys: 16 to 128 printable ASCII characters (space to tilde).
bool IsDeviceKey(std::string_view key);
// Player names: valid UTF-8, 1 to 20 characters, none of them a control character (C0, DEL, C1), a
// line or paragraph separator, a byte-order mark or a bidirectional mark, embedding, override or isolate.
bool IsPlayerName(std::string_view name);
// Saved-game names: 1 to 64 of A-Z a-z 0-9 . _ -
bool IsSaveName(std::string_view name);

} // namespace validation

// Times as clients read them.
namespace utc {
// "2026-12-24T04:09:36.123Z" for milliseconds since 1970.
std::string Iso8601(std::int64_t millis);
// "2026-12-24": the UTC day holding the moment.
std::string Day(std::int64_t millis);
// The milliseconds at the UTC midnight that starts the day "YYYY-MM-DD"; none when the text is no such day
// (another form, or a date the calendar has not, such as 2026-02-30).
std::optional<std::int64_t> DayStart(std::string_view day);
} // namespace utc

} // namespace pondle::server
