#include "data/Util.h"
#include "platform/Log.h"
#include "text/Utf8.h"
#include <string>

namespace pondle {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

} // namespace

int Util::GetMonsterId(std::string_view name, platform::Log* log) {
  if (name.empty()) return 0;
  if (text::CharacterCount(name) < 2) {
    if (log) log->Error("Kind name \"" + std::string(name) + "\" is shorter than two characters; using picture 0");
    return 0;
  }
  // Digits, signs and white space are single bytes, so the last two bytes stand for the last two characters
  // whenever they can read as a number.
  std::string_view tail = name.substr(name.size() - 2);
  std::size_t b = 0, e = tail.size();
  while (b < e && IsSpace(tail[b])) ++b;
  while (e > b && IsSpace(tail[e - 1])) --e;
  bool negative = false;
  if (b < e && (tail[b] == '+' || tail[b] == '-')) negative = tail[b++] == '-';
  if (b == e) return 0;
  int n = 0;
  for (std::size_t i = b; i < e; ++i) {
    if (tail[i] < '0' || tail[i] > '9') return 0;
    n = n * 10 + (tail[i] - '0');
  }
  return (negative ? -n : n) - 1;
}

} // namespace pondle
