/*
 * Converts bytes to padded base64 text and back, packing each group of three bytes or four
 * characters into one 24-bit integer. Value must stay the inverse of Alphabet, or decoding would
 * not undo encoding.
 */
#include "online/Base64.h"

namespace pondle::online {

static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

static int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Base64::Encode(const std::vector<std::uint8_t>& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= std::uint32_t(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= bytes[i + 2];
    out += Alphabet[(v >> 18) & 63];
    out += Alphabet[(v >> 12) & 63];
    // A lone last byte 0x4D makes v 0x4D0000, so the sextets 19 and 16 give "TQ==".
    out += i + 1 < bytes.size() ? Alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? Alphabet[v & 63] : '=';
  }
  return out;
}

bool Base64::Decode(const std::string& text, std::vector<std::uint8_t>& out) {
  out.clear();
  // Empty text passes and decodes to no bytes.
  if (text.size() % 4 != 0) return false;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    int pad = 0;
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      char c = text[i + k];
      int v;
      // Padding fits only the final group's last two places, the third only if the fourth is
      // padding too: "TQ=A" fails.
      if (c == '=' && last && k >= 2 && (k == 3 || text[i + 3] == '=')) {
        v = 0;
        ++pad;
      } else if (pad > 0 || (v = Value(c)) < 0) {
        out.clear();
        return false;
      }
      n = n << 6 | std::uint32_t(v);
    }
    out.push_back(std::uint8_t(n >> 16));
    // Each pad drops one byte: "TQ==" yields 0x4D alone.
    if (pad < 2) out.push_back(std::uint8_t(n >> 8));
    if (pad < 1) out.push_back(std::uint8_t(n));
  }
  return true;
}

} // namespace pondle::online
