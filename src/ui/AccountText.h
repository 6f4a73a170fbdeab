#pragma once
#include "text/Catalogue.h"
#include "text/Languages.h"
#include <cstdint>
#include <optional>
#include <string>

// What the account screens say: the services' reasons in the player's words, and how long a code lasts.
namespace pondle::account_text {

// The reason a call of the account came back with (a platform::GameServices reason, or the server's own
// words for a rule a name broke), as a sentence for the player. Never empty.
std::string Reason(const std::string& error, const text::Catalogue& texts = text::English());

// How long a transfer code holds, for the player: "Valid for 24 hours" when the time now is known (UTC ticks
// since the year 1) and the expiry is within a week of it, else the expiry's UTC date and time ("Valid until
// 27 Dec 2026, 05:30 UTC"); `expires` is ISO 8601 UTC as the server gives it. A code already past reads
// "This code has expired"; an unreadable time gives "Valid for a day at most".
std::string ValidFor(const std::string& expires, std::optional<std::int64_t> utcNowTicks,
                     const text::Catalogue& texts = text::English());

} // namespace pondle::account_text
