#pragma once
#include <nlohmann/json.hpp>
#include <string>

namespace pondle::online {

// What the server-backed game services keep on the device, read as input from outside: a damaged store, a
// hand edit or another version of the game may have left any text under any of their keys. Each check drops
// what does not read and says what that was, so that nothing read from the store afterwards can surprise
// the code that uses it (a member of the wrong kind, a number out of range, a missing member).

// The outcome of checking one parsed entry.
struct EntryCheck {
  std::string problem;       // what did not read, in a few words; empty when the entry is sound as it was
  bool nothingReads = false; // the whole entry goes: what the caller starts afresh with stands in for it
};

// Checks the parsed value of the client's entry `key` ("player", "saves", "outbox.saves", "outbox.runs",
// "reports", "lastrun", "daily", "tickets") and drops from it what does not read. A key not named here is
// left as it is. The value is already of the entry's kind (a JSON object, or an array for the lists).
EntryCheck CheckClientEntry(const std::string& key, nlohmann::json& value);

// A device key as this client makes them: 16 to 128 characters of the URL-safe base64 alphabet.
bool IsDeviceKey(const std::string& key);

// A ticket id as a replay may carry it: 1 to 64 letters, digits, - or _.
bool IsTicketId(const std::string& id);

// The seconds a Retry-After header asks to wait, 0 to an hour: a number of seconds; anything else (a date, no
// number, a negative one) is 0, and a longer wait is held at an hour.
int RetryAfterSeconds(const std::string& header);

} // namespace pondle::online
