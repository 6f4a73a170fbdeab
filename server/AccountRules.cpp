#include "AccountRules.h"
#include "Crypto.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uspoof.h>
#include <unicode/utf8.h>

namespace pondle::server::account {

namespace {

constexpr int MostNameCharacters = 20;
constexpr int MostCombiningInARow = 2;

// Refused asks this after its category test, for characters whose category looks ordinary: U+3164,
// the Hangul filler, counts as a letter yet is default-ignorable.
bool Invisible(UChar32 c) {
  if (c == 0x2800) return true; // the braille blank draws nothing
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool Refused(UChar32 c) {
  switch (u_charType(c)) {
  case U_CONTROL_CHAR:
  case U_FORMAT_CHAR:
  case U_PRIVATE_USE_CHAR:
  case U_UNASSIGNED:
  case U_SURROGATE:
  case U_LINE_SEPARATOR:
  case U_PARAGRAPH_SEPARATOR:
    return true;
  case U_SPACE_SEPARATOR:
    return c != ' '; // no-break, ideographic and other wide or narrow spaces pass for a space
  default:
    return Invisible(c);
  }
}

bool Combining(UChar32 c) {
  auto type = u_charType(c);
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK;
}

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// NFKC case-folded, as names are compared.
std::string KeyOf(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  if (U_FAILURE(status)) return {};
  icu::UnicodeString folded = fold->normalize(text, status);
  return U_FAILURE(status) ? std::string() : Utf8(folded);
}

// The letters and digits of a key, for the blocklist.
std::string LettersAndDigits(const std::string& key) {
  std::string out;
  std::int32_t i = 0, length = std::int32_t(key.size());
  while (i < length) {
    std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(key.data(), i, length, c);
    // Ill-formed bytes give a negative c and are dropped; otherwise start to i spans the
    // character's bytes. The key "f.r o-g" comes out as "frog".
    if (c >= 0 && u_isalnum(c)) out.append(key, std::size_t(start), std::size_t(i - start));
  }
  return out;
}

// One checker for every thread: once configured, ICU's checks and skeletons only read it.
const USpoofChecker* SpoofChecker() {
  static const USpoofChecker* checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* made = uspoof_open(&status);
    // Latin may mix with one other script a reader tells apart from it (Han, Hiragana, Arabic...), never with
    // Cyrillic or Greek, whose letters pass for Latin ones; and the digits all come from one number system.
    uspoof_setRestrictionLevel(made, USPOOF_MODERATELY_RESTRICTIVE);
    uspoof_setChecks(made, USPOOF_RESTRICTION_LEVEL | USPOOF_MIXED_NUMBERS, &status);
    if (U_FAILURE(status)) {
      uspoof_close(made);
      return static_cast<USpoofChecker*>(nullptr);
    }
    return made;
  }();
  return checker;
}

// The confusable skeleton: two texts with one skeleton look alike (Cyrillic а and Latin a, rn and m, 1 and l).
std::string Skeleton(const std::string& text) {
  const USpoofChecker* checker = SpoofChecker();
  if (!checker) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::string out(text.size() * 4 + 16, '\0');
  std::int32_t length = uspoof_getSkeletonUTF8(checker, 0, text.data(), std::int32_t(text.size()), out.data(),
                                               std::int32_t(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    out.resize(std::size_t(length));
    length = uspoof_getSkeletonUTF8(checker, 0, text.data(), std::int32_t(text.size()), out.data(),
                                    std::int32_t(out.size()), &status);
  }
  if (U_FAILURE(status)) return {};
  out.resize(std::size_t(length));
  return out;
}

// Names that look alike ignoring case share this: the skeleton, case-folded, and its skeleton again, so an
// upper-case I that passes for an l and a 0 that passes for an O collide with them whatever their case.
std::string LookalikeKeyOf(const icu::UnicodeString& text) {
  std::string first = Skeleton(Utf8(text));
  if (first.empty()) return {};
  std::string folded = KeyOf(icu::UnicodeString::fromUTF8(first));
  return folded.empty() ? std::string() : Skeleton(folded);
}

// The form a blocklist compares: the lookalike key's letters and digits, digits that stand in for letters
// read as those letters (4dm1n is admin) and i as l, since the skeleton reads 1, I and l as one letter.
std::string BlocklistForm(const std::string& text) {
  std::string lookalike = LookalikeKeyOf(icu::UnicodeString::fromUTF8(text));
  std::string folded = KeyOf(icu::UnicodeString::fromUTF8(lookalike));
  std::string out;
  for (char c : folded) {
    switch (c) {
    case '0':
      c = 'o';
      break;
    case '1':
      c = 'l';
      break;
    case '3':
      c = 'e';
      break;
    case '4':
      c = 'a';
      break;
    case '5':
      c = 's';
      break;
    case '7':
      c = 't';
      break;
    case '8':
      c = 'b';
      break;
    case '9':
      c = 'g';
      break;
    case '@':
      c = 'a';
      break;
    case '$':
      c = 's';
      break;
    case 'i':
      c = 'l';
      break;
    default:
      break;
    }
    out += c;
  }
  return LettersAndDigits(out);
}

constexpr char Crockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
constexpr std::size_t CodeLength = 16; // 80 bits

} // namespace

CheckedName CheckName(std::string_view text) {
  CheckedName out;
  icu::UnicodeString decoded;
  std::int32_t i = 0, length = std::int32_t(std::min<std::size_t>(text.size(), 4096));
  if (text.size() > 4096) {
    out.error = "name: at most 20 characters";
    return out;
  }
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(text.data(), i, length, c);
    if (c < 0) {
      out.error = "name: not valid UTF-8";
      return out;
    }
    decoded.append(c);
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString normal = U_SUCCESS(status) ? nfc->normalize(decoded, status) : icu::UnicodeString();
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) {
    out.error = "name: cannot be normalised";
    return out;
  }
  // Spaces: none at the ends, one between words.
  icu::UnicodeString tidy;
  bool space = false;
  int count = 0, combiningRun = 0;
  bool letterOrDigit = false;
  for (std::int32_t k = 0; k < normal.length();) {
    UChar32 c = normal.char32At(k);
    k += U16_LENGTH(c);
    if (c == ' ') {
      space = !tidy.isEmpty();
      continue;
    }
    if (Refused(c)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", unsigned(c));
      out.error = std::string("name: the character ") + hex +
                  " is not allowed (control, format, private, "
                  "unassigned or invisible)";
      return out;
    }
    if (space) {
      tidy.append(UChar32(' '));
      ++count;
      space = false;
    }
    // Marks are counted as written out (NFD), so a precomposed letter counts its own.
    icu::UnicodeString decomposed;
    if (nfd->getDecomposition(c, decomposed)) {
      for (std::int32_t d = 0; d < decomposed.length();) {
        UChar32 part = decomposed.char32At(d);
        d += U16_LENGTH(part);
        combiningRun = Combining(part) ? combiningRun + 1 : 0;
      }
    } else {
      combiningRun = Combining(c) ? combiningRun + 1 : 0;
    }
    if (combiningRun > MostCombiningInARow) {
      out.error = "name: more than two combining marks in a row";
      return out;
    }
    letterOrDigit = letterOrDigit || u_isalnum(c);
    tidy.append(c);
    ++count;
  }
  if (count < 1 || count > MostNameCharacters) {
    out.error = "name: 1 to 20 characters";
    return out;
  }
  if (!letterOrDigit) {
    out.error = "name: needs a letter or a digit";
    return out;
  }
  out.name = Utf8(tidy);
  const USpoofChecker* checker = SpoofChecker();
  if (!checker) {
    out.error = "name: cannot be checked";
    return out;
  }
  std::int32_t failed = uspoof_checkUTF8(checker, out.name.data(), std::int32_t(out.name.size()), nullptr, &status);
  if (U_FAILURE(status)) {
    out.error = "name: cannot be checked";
    return out;
  }
  if (failed & USPOOF_MIXED_NUMBERS) {
    out.error = "name: digits of more than one number system";
    return out;
  }
  if (failed & USPOOF_RESTRICTION_LEVEL) {
    out.error = "name: letters of scripts that pass for one another (Latin with Cyrillic or Greek)";
    return out;
  }
  out.key = KeyOf(tidy);
  out.lookalikeKey = LookalikeKeyOf(tidy);
  if (out.key.empty() || out.lookalikeKey.empty()) out.error = "name: cannot be normalised";
  return out;
}

std::string LookalikeKey(std::string_view name) {
  return LookalikeKeyOf(icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), std::int32_t(name.size()))));
}

bool LooksGenerated(const std::string& key) {
  // The letters and digits, each digit of any number system as its value: "Frog-١٢٣٤" reads "frog1234".
  std::string letters, digits;
  std::int32_t i = 0, length = std::int32_t(key.size());
  while (i < length) {
    std::int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(key.data(), i, length, c);
    if (c < 0 || !u_isalnum(c)) continue;
    if (u_isdigit(c)) {
      digits += char('0' + u_charDigitValue(c));
    } else {
      letters += digits; // digits before a letter belong to the word
      digits.clear();
      letters.append(key, std::size_t(start), std::size_t(i - start));
    }
  }
  return !digits.empty() && BlocklistForm(letters) == BlocklistForm("frog");
}

std::string RefusalOf(const CheckedName& checked, const Blocklist& blocklist) {
  if (!checked.error.empty()) return checked.error;
  if (LooksGenerated(checked.key)) return "name: the form of the names the game gives (Frog and a number)";
  if (blocklist.Blocks(checked.key)) return "name: not allowed";
  return {};
}

bool Blocklist::Load(const std::string& path, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read the names blocklist " + path;
    return false;
  }
  words_.clear();
  std::string line;
  while (std::getline(in, line)) {
    line = line.substr(0, line.find('#'));
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(line);
    std::string word = BlocklistForm(KeyOf(text));
    if (!word.empty()) words_.push_back(word);
  }
  return true;
}

bool Blocklist::Blocks(const std::string& key) const {
  std::string letters = BlocklistForm(key);
  for (const std::string& word : words_)
    if (letters.find(word) != std::string::npos) return true;
  return false;
}

bool IsStrongDeviceKey(std::string_view key) {
  if (key.size() < 32 || key.size() > 128) return false;
  for (char c : key) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (!ok) return false;
  }
  std::set<char> distinct(key.begin(), key.end());
  if (distinct.size() < 12) return false;
  std::size_t run = 1;
  for (std::size_t i = 1; i < key.size(); ++i) {
    run = key[i] == key[i - 1] ? run + 1 : 1;
    if (run >= 8) return false;
  }
  // A key is refused if each character equals the one period places on, even when the last repeat
  // is cut short. With at least 32 characters, period 16 still compares 16 pairs, so the test is
  // never vacuous.
  for (std::size_t period = 1; period <= 16; ++period) {
    bool repeats = true;
    for (std::size_t i = 0; i + period < key.size() && repeats; ++i) repeats = key[i] == key[i + period];
    if (repeats) return false;
  }
  return true;
}

std::string NewTransferCode() {
  std::string bytes = crypto::RandomBytes(CodeLength);
  std::string code;
  for (std::size_t i = 0; i < CodeLength; ++i) {
    if (i > 0 && i % 4 == 0) code += '-';
    code += Crockford[std::uint8_t(bytes[i]) & 31]; // 256 is a multiple of 32: every character equally likely
  }
  return code;
}

std::string NormalTransferCode(std::string_view typed) {
  std::string out;
  if (typed.size() > 64) return {};
  for (char c : typed) {
    if (c == ' ' || c == '-') continue;
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    // Must follow the upper-casing so that o, i and l are covered too: "abcd efgh-jkmo" gives
    // "ABCDEFGHJKM0".
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    // strchr also finds the terminating zero, so a zero character needs its own test.
    if (!std::strchr(Crockford, c) || c == '\0') return {};
    out += c;
  }
  // The result has no dashes, unlike NewTransferCode's, so a fresh code must pass through here
  // before the two can be compared.
  return out.size() == CodeLength ? out : std::string();
}

} // namespace pondle::server::account
