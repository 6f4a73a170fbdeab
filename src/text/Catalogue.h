#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace pondle::text {

// One value a message's placeholder takes: a number (written with the language's digit grouping, and choosing
// a plural form) or a text (put in as it is).
// Its constructors, copies and destructor are out of line: a message's arguments are written in place at
// every text the game shows, and each inline copy of them was code again.
struct Arg {
  std::string name;
  std::variant<std::int64_t, std::string> value;
  template <class Integer, std::enable_if_t<std::is_integral_v<Integer> && !std::is_same_v<Integer, bool>, int> = 0>
  Arg(const char* n, Integer v) : Arg(n, std::int64_t(v), 0) {}
  Arg(const char* n, std::string v);
  Arg(const char* n, const char* v);
  Arg(std::string n, std::variant<std::int64_t, std::string> v);
  Arg(const Arg&);
  Arg(Arg&&) noexcept;
  Arg& operator=(const Arg&);
  Arg& operator=(Arg&&) noexcept;
  ~Arg();

private:
  Arg(const char* n, std::int64_t v, int);
};

// A message to be read in whichever language shows it: its id, and its arguments. A text argument that is
// itself an id of the catalogue reads as that message (a reason given by id inside a sentence).
struct Message {
  std::string id;
  std::vector<Arg> args;
  bool empty() const { return id.empty(); }
};

// How a language picks a plural form for a whole number n.
enum class PluralRule {
  OneIsOne,     // "one" for 1, "other" otherwise (English, German, Spanish)
  OneIsZeroOne, // "one" for 0 and 1 (French, Brazilian Portuguese)
  OtherOnly,    // one form (Japanese)
};

// The texts a player sees in one language, by stable id. A message is plain text with placeholders:
//   {name}                                     the argument `name`
//   {n, plural, one {# step} other {# steps}}  a form chosen by the number n (# is n); "=0 {...}" matches 0
// Braces are never literal; an apostrophe is an apostrophe.
class Catalogue {
public:
  struct Problem {
    std::string id; // the entry, or "" for the whole catalogue
    std::string text;
  };

  // Reads a catalogue document: {"language": {"tag", "name", "setting", "plural", "group", "groupFrom"},
  // "texts": {id: message}}. Nothing on failure, with `why`. Entries that are not well-formed messages are
  // left out and listed in `problems` (when given).
  static std::optional<Catalogue> Parse(std::string_view json, std::string& why,
                                        std::vector<Problem>* problems = nullptr);

  const std::string& Tag() const { return tag_; }   // "en", "pt-BR"
  const std::string& Name() const { return name_; } // the language's own name: "Deutsch"
  int Setting() const { return setting_; }          // the number a device keeps for the choice
  bool Has(std::string_view id) const { return texts_.count(std::string(id)) > 0; }
  const std::map<std::string, std::string, std::less<>>& Texts() const { return texts_; }

  // The message `id` with its placeholders filled. A missing id takes the fallback catalogue's message (English),
  // and failing that the id itself, so a gap shows without stopping anything.
  std::string Get(std::string_view id, std::initializer_list<Arg> args = {}) const;
  std::string Get(std::string_view id, const std::vector<Arg>& args) const;
  std::string Get(const Message& message) const; // "" for an empty message

  // A whole number with the language's digit grouping ("12,345", "12.345", "12 345").
  std::string Number(std::int64_t value) const;
  // A calendar day, as the language writes it ("4 Jan 2027", "2027年1月4日").
  std::string Day(int year, int month, int day) const;
  // A day given as YYYY-MM-DD (the servers' form); a text that is not one stays as it is.
  std::string Day(std::string_view yyyyMmDd) const;
  // The same in figures only, for a narrow column ("2026-12-26", "26.12.2026", "2026/12/26").
  std::string ShortDay(std::string_view yyyyMmDd) const;
  std::string Plural(std::int64_t n) const; // "one" or "other" (and the like)

  void SetFallback(const Catalogue* fallback) { fallback_ = fallback; }

  // The argument names a message uses, or nothing when it is not well-formed (with `why`).
  static std::optional<std::set<std::string>> Placeholders(std::string_view message, std::string& why);

  // What keeps `other` from standing in for `reference` (English): an id missing or extra, a placeholder that
  // is not the reference's, a plural with no "other" form.
  static std::vector<Problem> Compare(const Catalogue& reference, const Catalogue& other);

private:
  std::string Fill(std::string_view message, const std::vector<Arg>& args) const;

  std::string tag_, name_;
  int setting_ = 0;
  PluralRule plural_ = PluralRule::OneIsOne;
  std::string group_ = ",";
  int groupFrom_ = 4; // the fewest digits that are grouped (Spanish: 5, so "2027" but "12.345")
  std::map<std::string, std::string, std::less<>> texts_;
  const Catalogue* fallback_ = nullptr;
};

} // namespace pondle::text
