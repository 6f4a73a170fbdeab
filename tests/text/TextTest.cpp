/*
 * Checks Base64 and UTF-8 handling against tables of exact bytes. Base64 is encoded in the
 * standard and the URL alphabet and decoded back from the standard one, and every other spelling
 * must be refused. The UTF-8 tests go from validating and repairing damaged text to reading single
 * code points and cutting text to a byte or character limit without splitting a character. The
 * tests share no state.
 */
#include "text/Base64.h"
#include "text/Utf8.h"
#include <gtest/gtest.h>

using namespace pondle;

// The tails of one, two and three bytes need two, one and no '=' signs. "f" is 01100110: its first
// six bits are 25, 'Z', and the remaining 10 filled up with zeros is 32, 'g'. The bytes FB FF BF
// give 62 63 62 63, the two values on which the alphabets differ.
TEST(Base64, EncodesEveryTailLengthAndDecodesItBack) {
  struct Case {
    std::string bytes, standard, url;
  } cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {std::string("\xfb\xff\xbf", 3), "+/+/", "-_-_"},
      {std::string("\0\xff", 2), "AP8=", "AP8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.standard);
    EXPECT_EQ(text::EncodeBase64(c.bytes), c.standard);
    EXPECT_EQ(text::EncodeBase64(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end())), c.standard);
    EXPECT_EQ(text::EncodeBase64Url(c.bytes), c.url);
    EXPECT_EQ(text::DecodeBase64(c.standard), c.bytes);
    // Starts with old bytes, so a decoder that appended instead of replacing would fail. The empty
    // row must succeed with an empty result.
    std::vector<std::uint8_t> out{1, 2, 3};
    EXPECT_TRUE(text::DecodeBase64(c.standard, out));
    EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes);
  }
}

// "Zh==" and "Zm9=" have the right length but leave nonzero bits past the last byte. Refusing them
// keeps one spelling for each byte string.
TEST(Base64, RefusesAnythingButTheOneStandardEncoding) {
  for (const char* bad : {"Zg", "Zg=", "Zg===", "Zh==", "Zm9=", "Z===", "=Zg=", "Zg==Zg==", "Zm 9v", "Zm9v\n", "-_-_",
                          "Zm9v====", "Zg=a"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(text::DecodeBase64(bad));
    // A refusal must also clear what the caller's vector held before.
    std::vector<std::uint8_t> out{1};
    EXPECT_FALSE(text::DecodeBase64(bad, out));
    EXPECT_TRUE(out.empty());
  }
}

TEST(Utf8, ValidatesAndRepairsByMaximalInvalidSubsequence) {
  // U+FFFD in UTF-8. One stands for the longest run that could still begin a character: E2 82 is
  // such a run and gives one, while E0 cannot be followed by 80, so E0 80 AF gives three.
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string text;
    bool valid;
    std::string repaired;
  } cases[] = {
      {"plain", true, "plain"},
      {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xB8", true, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x90\xB8"}, // é € and a frog
      {"\xF4\x8F\xBF\xBF", true, "\xF4\x8F\xBF\xBF"},                                         // U+10FFFF
      {"a\x80z", false, "a" + r + "z"},                                                       // lone continuation
      {"\xC0\xAF", false, r + r},                                                             // overlong "/"
      {"\xE0\x80\xAF", false, r + r + r},                                                     // overlong, three bytes
      {"\xED\xA0\x80", false, r + r + r},                                                     // a surrogate
      {"\xF4\x90\x80\x80", false, r + r + r + r},                                             // past U+10FFFF
      {"\xF5\x80", false, r + r},
      {"\xE2\x82", false, r},        // cut short at the end: one replacement
      {"\xE2\x82z", false, r + "z"}, // cut short before an ASCII byte
      {"\xF0\x9F\x90\xC3\xA9", false, r + "\xC3\xA9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.repaired);
    EXPECT_EQ(text::IsValidUtf8(c.text), c.valid);
    EXPECT_EQ(text::RepairUtf8(c.text), c.repaired);
  }
}

// Each call moves i past the character it read, by 1, 2 and then 4 bytes, so i ends at the size,
// 7.
TEST(Utf8, NextCodePointGivesTheCharacter) {
  std::string s = "a\xC3\xA9\xF0\x9F\x90\xB8";
  std::size_t i = 0;
  EXPECT_EQ(text::NextCodePoint(s, i), 'a');
  EXPECT_EQ(text::NextCodePoint(s, i), 0xE9);
  EXPECT_EQ(text::NextCodePoint(s, i), 0x1F438);
  EXPECT_EQ(i, s.size());
}

// The final "b" is a literal of its own because the escape \xB8 would otherwise take it in as
// another hex digit.
TEST(Utf8, CutsFallBetweenCharacters) {
  // "aé🐸b": a (1 byte), é (2), the frog (4), b (1)
  const std::string s = "a\xC3\xA9\xF0\x9F\x90\xB8"
                        "b";
  struct Case {
    std::size_t most;
    const char* kept;
  };
  // A limit inside a character drops that character whole: the frog fills bytes 3 to 6, so a limit
  // of 6 keeps 3 bytes and only 7 lets it in.
  for (const Case& c : std::initializer_list<Case>{{0, ""},
                                                   {1, "a"},
                                                   {2, "a"}, // inside é
                                                   {3, "a\xC3\xA9"},
                                                   {4, "a\xC3\xA9"}, // inside the frog
                                                   {6, "a\xC3\xA9"},
                                                   {7, "a\xC3\xA9\xF0\x9F\x90\xB8"},
                                                   {8, "a\xC3\xA9\xF0\x9F\x90\xB8"
                                                       "b"},
                                                   {100, "a\xC3\xA9\xF0\x9F\x90\xB8"
                                                         "b"}})
    EXPECT_EQ(text::CutToBytes(s, c.most), c.kept) << c.most;
  EXPECT_EQ(text::CharacterCount(s), 4u);
  EXPECT_EQ(text::CutToCharacters(s, 0), "");
  EXPECT_EQ(text::CutToCharacters(s, 2), "a\xC3\xA9");
  EXPECT_EQ(text::CutToCharacters(s, 3), "a\xC3\xA9\xF0\x9F\x90\xB8");
  EXPECT_EQ(text::CutToCharacters(s, 9), s);
  // Damaged text: stray continuation bytes are no character of their own, and a cut never runs past the start.
  EXPECT_EQ(text::CharacterCount("\x80\x80"
                                 "a"),
            1u);
  // No byte here begins a character, so the cut goes back to the start and keeps nothing, though
  // two bytes are allowed.
  EXPECT_EQ(text::CutToBytes("\x80\x80\x80", 2), "");
}
