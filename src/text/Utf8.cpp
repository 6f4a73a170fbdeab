/*
 * Decodes, checks, repairs and cuts UTF-8 text. Validation and repair both step through
 * NextCodePoint; counting and cutting only tell continuation bytes from the rest, so they don't
 * check that the text is valid.
 */
#include "text/Utf8.h"

namespace pondle::text {

// `i` must be below text.size(), as the first byte is read unchecked.
long NextCodePoint(std::string_view text, std::size_t& i) {
  const std::size_t n = text.size();
  const unsigned char b = static_cast<unsigned char>(text[i++]);
  if (b < 0x80) return b;
  int length = 0;
  unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte: no overlong form, surrogate or > U+10FFFF
  if (b >= 0xC2 && b <= 0xDF)
    length = 2;
  else if (b == 0xE0)
    length = 3, lo = 0xA0;
  else if (b >= 0xE1 && b <= 0xEC)
    length = 3;
  else if (b == 0xED)
    length = 3, hi = 0x9F;
  else if (b >= 0xEE && b <= 0xEF)
    length = 3;
  else if (b == 0xF0)
    length = 4, lo = 0x90;
  else if (b >= 0xF1 && b <= 0xF3)
    length = 4;
  else if (b == 0xF4)
    length = 4, hi = 0x8F;
  if (length == 0) return -1;
  // Keeps the lead byte's payload bits; each later byte adds six. For E2 82 AC: 0x2, then 0x82,
  // then 0x20AC.
  long value = b & (0x7F >> length);
  for (int k = 1; k < length; ++k) {
    unsigned char lower = k == 1 ? lo : 0x80, upper = k == 1 ? hi : 0xBF;
    if (i >= n) return -1;
    unsigned char next = static_cast<unsigned char>(text[i]);
    // The unfit byte is not consumed, so the next call starts on it: RepairUtf8 turns C3 41 into
    // U+FFFD and "A".
    if (next < lower || next > upper) return -1;
    value = value << 6 | (next & 0x3F);
    ++i;
  }
  return value;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();)
    if (NextCodePoint(text, i) < 0) return false;
  return true;
}

std::string RepairUtf8(std::string_view text) {
  static constexpr std::string_view Replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    if (NextCodePoint(text, i) < 0)
      out += Replacement;
    else
      out.append(text.substr(start, i - start));
  }
  return out;
}

std::size_t CharacterCount(std::string_view text) {
  std::size_t count = 0;
  for (char byte : text)
    if (!IsContinuationByte(byte)) ++count;
  return count;
}

std::string_view CutToBytes(std::string_view text, std::size_t most) {
  if (text.size() <= most) return text;
  // text[end] is the first byte left out. Cutting C3 A9 to 1 byte finds A9 there and steps back to
  // 0, giving an empty view.
  std::size_t end = most;
  while (end > 0 && IsContinuationByte(text[end])) --end;
  return text.substr(0, end);
}

std::string_view CutToCharacters(std::string_view text, std::size_t characters) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!IsContinuationByte(text[i]) && ++seen > characters) return text.substr(0, i);
  return text;
}

} // namespace pondle::text
