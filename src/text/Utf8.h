#pragma once
#include <cstddef>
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

// Whether `byte` continues a multi-byte character (10xxxxxx) rather than starting one.
constexpr bool IsContinuationByte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The characters of `text`, counted by the bytes that start one (as a page's maxlength counts them).
std::size_t CharacterCount(std::string_view text);

// The first `most` bytes of `text`, or fewer: a cut inside a character moves back to that character's start, so
// no character is split in two. A text of `most` bytes or fewer is whole.
std::string_view CutToBytes(std::string_view text, std::size_t most);

// The first `characters` characters of `text` (counted as CharacterCount counts them), or all of it.
std::string_view CutToCharacters(std::string_view text, std::size_t characters);

} // namespace pondle::text
