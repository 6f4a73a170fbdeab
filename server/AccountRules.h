#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace pondle::server {

// What the server accepts as a player's name, a new device key and a transfer code.
namespace account {

// A chosen name as it is stored and shown, with the key that keeps names unique, or why it is refused.
struct CheckedName {
  std::string name;         // NFC, spaces trimmed at the ends and single between words
  std::string key;          // NFKC case-folded: two names with one key are one name ignoring case and width
  std::string lookalikeKey; // two names with one lookalike key pass for each other (see LookalikeKey)
  std::string error;        // empty when the name is acceptable
};

// Checks a name a player chose: valid UTF-8, 1 to 20 characters after NFC, at least one letter or digit, no
// control, format, private-use, unassigned, separator other than the plain space, or invisible character
// (default-ignorable code points, the braille blank) and at most two combining marks in a row; no Latin
// letters mixed with Cyrillic or Greek ones (Latin with one other script, such as Han or Arabic, passes)
// and digits of one number system only.
CheckedName CheckName(std::string_view text);

// What names that a reader takes for one another share, ignoring case: Unicode's confusable skeleton
// ("Mаrta" with a Cyrillic а is "Marta", "BiII" with capital I's is "Bill").
std::string LookalikeKey(std::string_view name);

// The form of the names the server gives players who chose none ("Frog 1234"), in any case, spacing,
// punctuation or number system ("FROG-١٢٣٤"), and with lookalike letters ("Fr0g 12"): kept for those.
bool LooksGenerated(const std::string& key);

class Blocklist;
// Why a player may not choose a checked name (its own error, the generated form, a blocked word), or empty.
std::string RefusalOf(const CheckedName& checked, const Blocklist& blocklist);

// Words no chosen name may contain: one a line, compared by their letters and digits ignoring case, width
// and lookalikes, so spaces, dots, full-width or Cyrillic letters and digits for letters ("аdmіn", "4dm1n")
// do not slip a word past. '#' starts a comment.
class Blocklist {
public:
  // Reads FILE; false with `error` when it cannot be read.
  bool Load(const std::string& path, std::string& error);
  bool Blocks(const std::string& key) const;
  std::size_t Size() const { return words_.size(); }

private:
  std::vector<std::string> words_;
};

// A device key a new player may sign in with: 32 to 128 characters of URL-safe base64 carrying at
// least 128 random bits, so no short, repeated or patterned key (a key that repeats itself every 16
// characters or fewer, a run of 8 equal characters, fewer than 12 distinct characters).
bool IsStrongDeviceKey(std::string_view key);

// Transfer codes: 16 characters of Crockford's base32 (80 bits), shown as "ABCD-EFGH-JKMN-PQRS".
std::string NewTransferCode();
// The code as typed back: case, spaces and dashes ignored, O read as 0 and I, L as 1. Empty when it
// cannot be a code.
std::string NormalTransferCode(std::string_view typed);

} // namespace account

} // namespace pondle::server
