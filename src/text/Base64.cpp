/*
 * Converts bytes to base64 text and back. One Encode serves both alphabets, with the caller
 * choosing the alphabet and the padding, while Decode reads only the standard one. Decode appends
 * to its output as it goes and may fail midway, so the public functions discard whatever a failed
 * call has produced.
 */
#include "text/Base64.h"

namespace pondle::text {

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char UrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string Encode(const std::uint8_t* bytes, std::size_t size, const char* alphabet, bool pad) {
  std::string out;
  // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Without
  // padding this is slightly more than needed.
  out.reserve((size + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    // Three bytes form one 24-bit number, cut into four 6-bit indexes: "Man" is 0x4D616E, which
    // gives 19, 22, 5, 46 and so "TWFu".
    unsigned v = unsigned(bytes[i]) << 16 | unsigned(bytes[i + 1]) << 8 | unsigned(bytes[i + 2]);
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    out += alphabet[(v >> 6) & 63];
    out += alphabet[v & 63];
  }
  // One or two bytes left over give two or three characters, the missing bits being zero: "M"
  // becomes "TQ==" and "Ma" becomes "TWE=", or "TQ" and "TWE" without padding.
  std::size_t rest = size - i;
  if (rest > 0) {
    unsigned v = unsigned(bytes[i]) << 16;
    if (rest == 2) v |= unsigned(bytes[i + 1]) << 8;
    out += alphabet[v >> 18];
    out += alphabet[(v >> 12) & 63];
    if (rest == 2) out += alphabet[(v >> 6) & 63];
    if (pad) out.append(rest == 1 ? "==" : "=");
  }
  return out;
}

const std::uint8_t* Bytes(std::string_view text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }

// The 6-bit value of a standard character, or -1 for others, including '=', '-' and '_'.
int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

template <typename Out> bool Decode(std::string_view text, Out& out) {
  // Empty text passes this test, skips the loop and decodes to no bytes.
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int a = Value(text[i]), b = Value(text[i + 1]);
    // -2 marks padding, which counts only in the last group. Elsewhere '=' goes through Value and
    // gives -1, so "TQ==TQ==" fails. The test below also refuses '=' followed by another
    // character, as in "TQ=A".
    int c = text[i + 2] == '=' && last ? -2 : Value(text[i + 2]);
    int d = text[i + 3] == '=' && last ? -2 : Value(text[i + 3]);
    if (a < 0 || b < 0 || c == -1 || d == -1 || (c == -2 && d != -2)) return false;
    unsigned v = unsigned(a) << 18 | unsigned(b) << 12 | unsigned(c < 0 ? 0 : c) << 6 | unsigned(d < 0 ? 0 : d);
    // Unused low bits must be zero, so every byte string has exactly one encoding.
    if ((c < 0 && (v & 0xFFFF) != 0) || (c >= 0 && d < 0 && (v & 0xFF) != 0)) return false;
    out.push_back(typename Out::value_type(v >> 16));
    if (c >= 0) out.push_back(typename Out::value_type((v >> 8) & 255));
    if (d >= 0) out.push_back(typename Out::value_type(v & 255));
  }
  return true;
}

} // namespace

std::string EncodeBase64(std::string_view bytes) { return Encode(Bytes(bytes), bytes.size(), Alphabet, true); }

std::string EncodeBase64(const std::vector<std::uint8_t>& bytes) {
  return Encode(bytes.data(), bytes.size(), Alphabet, true);
}

std::string EncodeBase64Url(std::string_view bytes) { return Encode(Bytes(bytes), bytes.size(), UrlAlphabet, false); }

std::optional<std::string> DecodeBase64(std::string_view text) {
  std::string out;
  if (!Decode(text, out)) return std::nullopt;
  return out;
}

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
  // Decode appends, so earlier contents must go first.
  out.clear();
  if (Decode(text, out)) return true;
  // Groups before the bad one have already been written.
  out.clear();
  return false;
}

} // namespace pondle::text
