#pragma once
#include <string>
#include <string_view>

namespace pondle::text {

// Decodes the UTF-8 character at `i` and moves `i` past it. A malformed, overlong, surrogate, cut-short or
// beyond-U+10FFFF sequence gives -1, with `i` past its maximal invalid subsequence (the lead byte and the
// continuation bytes that could still have begun a valid character).
long NextCodePoint(std::string_view text, std::size_t& i);

bool IsValidUtf8(std::string_view text);

// The text with each maximal invalid subsequence replaced by U+FFFD (the usual decoder practice), so damaged
// bytes still reach a parser as valid text.
std::string RepairUtf8(std::string_view text);

} // namespace pondle::text
