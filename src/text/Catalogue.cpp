/*
 * Loads one language's texts from JSON and turns message ids into finished text. Parse checks the
 * language settings and each message with Split, and stores just the messages that are
 * well-formed. Get finds a message by id, falling back to another catalogue and then to the id
 * itself, and Fill splits it again to put in arguments and choose plural forms. Number and Day
 * apply the language's own digit grouping and date texts. Compare and Placeholders let a
 * translation be checked against a reference.
 */
#include "text/Catalogue.h"
#include "text/Json.h"
#include "text/Utf8.h"
#include <algorithm>
#include <array>
#include <cctype>
#include <nlohmann/json.hpp>

namespace pondle::text {

namespace {

// One piece of a message: literal text, an argument, or a plural choice over an argument.
struct Piece {
  enum Kind { Literal, Argument, Plural } kind = Literal;
  std::string text;                                       // Literal: the text; Argument, Plural: the name
  // A form is kept as raw text, not as pieces; Fill splits it again once it has been chosen.
  std::vector<std::pair<std::string, std::string>> forms; // Plural: selector ("one", "=0") and its message
};

// The cast matters: isalnum is undefined for negative values, which the bytes of non-ASCII
// characters have where char is signed.
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Removes spaces alone; a tab or line break stays and makes a name or selector invalid.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The index of the brace that closes the one opened just before `from`, or npos.
std::size_t Closing(std::string_view m, std::size_t from) {
  // Depth starts at 1 for the brace already opened, so inner pairs cancel out. In "{a{b}c}" with
  // from = 1, the brace at 4 brings the depth back to 1 and the one at 6 to 0, so 6 is returned.
  int depth = 1;
  for (std::size_t i = from; i < m.size(); ++i) {
    if (m[i] == '{') ++depth;
    if (m[i] == '}' && --depth == 0) return i;
  }
  return std::string_view::npos;
}

bool IsSelector(std::string_view s) {
  static const char* const categories[] = {"zero", "one", "two", "few", "many", "other"};
  for (const char* c : categories)
    if (s == c) return true;
  // An exact selector is '=' and at least one digit, such as "=0". A minus sign is refused, so
  // negative numbers can be matched by category alone.
  if (s.size() < 2 || s[0] != '=') return false;
  for (char c : s.substr(1))
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Splits a message into pieces; false with `why` when it is not well-formed. Plural forms are checked too.
bool Split(std::string_view m, std::vector<Piece>& pieces, std::string& why) {
  std::string literal;
  for (std::size_t i = 0; i < m.size(); ++i) {
    char c = m[i];
    // The closing brace of a placeholder is never seen here, because i jumps over it below. One
    // that does turn up has no partner.
    if (c == '}') {
      why = "a '}' closes nothing";
      return false;
    }
    if (c != '{') {
      literal += c;
      continue;
    }
    std::size_t end = Closing(m, i + 1);
    if (end == std::string_view::npos) {
      why = "a '{' is never closed";
      return false;
    }
    // The literal goes out before the placeholder so the pieces keep the order of the message. The
    // clear is needed because a moved-from string has no specified content.
    if (!literal.empty()) pieces.push_back({Piece::Literal, std::move(literal), {}});
    literal.clear();
    std::string_view inside = m.substr(i + 1, end - i - 1);
    std::size_t comma = inside.find(',');
    // Without a comma the count is npos and the whole inside is the name. Spaces around it are
    // allowed, so "{ name }" equals "{name}".
    std::string_view name = Trim(inside.substr(0, comma));
    if (name.empty() || !std::all_of(name.begin(), name.end(), IsNameChar)) {
      why = "a placeholder '{" + std::string(inside.substr(0, 30)) + "}' is not a name";
      return false;
    }
    if (comma == std::string_view::npos) {
      pieces.push_back({Piece::Argument, std::string(name), {}});
      // Stops on the closing brace; the loop's own ++i then steps past it.
      i = end;
      continue;
    }
    std::string_view rest = inside.substr(comma + 1);
    std::size_t second = rest.find(',');
    if (second == std::string_view::npos || Trim(rest.substr(0, second)) != "plural") {
      why = "'{" + std::string(name) + ", ...}' is not a plural (only {name} and {name, plural, ...} are known)";
      return false;
    }
    Piece plural{Piece::Plural, std::string(name), {}};
    std::string_view forms = rest.substr(second + 1);
    // Each round skips a space or consumes one selector with its form. In "one {# dot} other {#
    // dots}" the first form opens at 4 and closes at 10, so k becomes 11, a space, and the next
    // selector is read from 12.
    for (std::size_t k = 0; k < forms.size();) {
      if (forms[k] == ' ') {
        ++k;
        continue;
      }
      std::size_t open = forms.find('{', k);
      if (open == std::string_view::npos) {
        why = "the plural of " + std::string(name) + " has a selector with no form";
        return false;
      }
      std::string_view selector = Trim(forms.substr(k, open - k));
      if (!IsSelector(selector)) {
        why = "the plural of " + std::string(name) + " has an unknown selector '" + std::string(selector) + "'";
        return false;
      }
      std::size_t close = Closing(forms, open + 1);
      if (close == std::string_view::npos) {
        why = "a '{' is never closed";
        return false;
      }
      std::string_view form = forms.substr(open + 1, close - open - 1);
      std::vector<Piece> inner;
      // Splitting the form here finds errors in nested placeholders while the message is being
      // loaded. The inner pieces are then dropped, as the raw text is what gets stored.
      if (!Split(form, inner, why)) return false;
      plural.forms.emplace_back(std::string(selector), std::string(form));
      k = close + 1;
    }
    // Fill relies on this: with an "other" form in every plural it finds a form for any number,
    // and may dereference its choice without a test.
    bool hasOther = false;
    for (auto& [selector, form] : plural.forms) hasOther = hasOther || selector == "other";
    if (!hasOther) {
      why = "the plural of " + std::string(name) + " has no 'other' form";
      return false;
    }
    pieces.push_back(std::move(plural));
    i = end;
  }
  if (!literal.empty()) pieces.push_back({Piece::Literal, std::move(literal), {}});
  return true;
}

// Gathers the names from all plural forms, not just from one that would be chosen: "{n, plural,
// one {{who}} other {#}}" gives both n and who. A message that does not split adds nothing.
void CollectNames(std::string_view m, std::set<std::string>& names) {
  std::vector<Piece> pieces;
  std::string why;
  if (!Split(m, pieces, why)) return;
  for (const Piece& p : pieces) {
    if (p.kind != Piece::Literal) names.insert(p.text);
    for (auto& [selector, form] : p.forms) CollectNames(form, names);
  }
}

std::optional<PluralRule> ReadRule(const std::string& name) {
  if (name == "one-is-1") return PluralRule::OneIsOne;
  if (name == "one-is-0-1") return PluralRule::OneIsZeroOne;
  if (name == "other-only") return PluralRule::OtherOnly;
  return std::nullopt;
}

} // namespace

// Two kinds of failure are treated differently. A fault in the language settings ends the parse
// with a reason in `why`, while a bad text is left out, reported if the caller passed `problems`,
// and the rest still loads.
std::optional<Catalogue> Catalogue::Parse(std::string_view json, std::string& why, std::vector<Problem>* problems) {
  nlohmann::json doc = ParseJson(json);
  if (doc.is_discarded() || !doc.is_object()) {
    why = "not a JSON object";
    return std::nullopt;
  }
  const auto language = doc.find("language");
  const auto texts = doc.find("texts");
  if (language == doc.end() || !language->is_object() || texts == doc.end() || !texts->is_object()) {
    why = "needs a \"language\" object and a \"texts\" object";
    return std::nullopt;
  }
  Catalogue c;
  // Missing, non-text and empty values all count as failure, and `out` is then left as it was.
  auto text = [&](const char* key, std::string& out) {
    auto it = language->find(key);
    if (it == language->end() || !it->is_string() || it->get<std::string>().empty()) return false;
    out = it->get<std::string>();
    return true;
  };
  std::string rule;
  if (!text("tag", c.tag_) || !text("name", c.name_) || !text("plural", rule)) {
    why = "\"language\" needs \"tag\", \"name\" and \"plural\" texts";
    return std::nullopt;
  }
  std::optional<PluralRule> plural = ReadRule(rule);
  if (!plural) {
    why = "\"plural\" is \"" + rule + "\", not one of one-is-1, one-is-0-1, other-only";
    return std::nullopt;
  }
  c.plural_ = *plural;
  auto setting = language->find("setting");
  // The range is tested in 64 bits before the value is narrowed to int below, so a huge number
  // cannot wrap into the allowed range.
  if (setting == language->end() || !setting->is_number_integer() || setting->get<std::int64_t>() < 1 ||
      setting->get<std::int64_t>() > 1000) {
    why = "\"language\" needs a \"setting\" number from 1 to 1000";
    return std::nullopt;
  }
  c.setting_ = setting->get<int>();
  // Optional: without the key the member keeps its default. The limit of 8 is in bytes, so a
  // separator outside ASCII uses up more than one of them.
  if (auto group = language->find("group"); group != language->end()) {
    if (!group->is_string() || group->get<std::string>().size() > 8 || !IsValidUtf8(group->get<std::string>())) {
      why = "\"group\" is not a short text";
      return std::nullopt;
    }
    c.group_ = group->get<std::string>();
  }
  if (auto from = language->find("groupFrom"); from != language->end()) {
    if (!from->is_number_integer() || from->get<std::int64_t>() < 2 || from->get<std::int64_t>() > 19) {
      why = "\"groupFrom\" is not a number of digits from 2 to 19";
      return std::nullopt;
    }
    c.groupFrom_ = from->get<int>();
  }
  for (auto it = texts->begin(); it != texts->end(); ++it) {
    std::string problem;
    if (!it->is_string()) {
      problem = "is not a text";
    } else if (!IsValidUtf8(it->get_ref<const std::string&>())) {
      problem = "is not valid UTF-8";
    } else {
      std::vector<Piece> pieces;
      if (Split(it->get_ref<const std::string&>(), pieces, problem)) {
        c.texts_[it.key()] = it->get<std::string>();
        continue;
      }
    }
    // Reached just by texts that failed a check, since a good one has already continued. Get will
    // treat the id as absent here and try the fallback.
    if (problems) problems->push_back({it.key(), problem});
  }
  return c;
}

std::optional<std::set<std::string>> Catalogue::Placeholders(std::string_view message, std::string& why) {
  std::vector<Piece> pieces;
  // Split runs first for its reason, because CollectNames ignores a malformed message silently.
  if (!Split(message, pieces, why)) return std::nullopt;
  std::set<std::string> names;
  CollectNames(message, names);
  return names;
}

// Walks the reference for missing ids and for placeholders that differ in either direction, then
// walks the other catalogue for ids the reference lacks. Placeholders are compared as sets, so
// their order and number of uses may differ between languages.
std::vector<Catalogue::Problem> Catalogue::Compare(const Catalogue& reference, const Catalogue& other) {
  std::vector<Problem> problems;
  for (const auto& [id, message] : reference.texts_) {
    auto it = other.texts_.find(id);
    if (it == other.texts_.end()) {
      problems.push_back({id, "is missing"});
      continue;
    }
    std::set<std::string> want, have;
    CollectNames(message, want);
    CollectNames(it->second, have);
    for (const std::string& name : want)
      if (!have.count(name)) problems.push_back({id, "lacks the placeholder {" + name + "}"});
    for (const std::string& name : have)
      if (!want.count(name)) problems.push_back({id, "has the placeholder {" + name + "}, which English has not"});
  }
  for (const auto& [id, message] : other.texts_)
    if (!reference.texts_.count(id)) problems.push_back({id, "is not in English (no text has this id)"});
  return problems;
}

std::string Catalogue::Plural(std::int64_t n) const {
  switch (plural_) {
  case PluralRule::OneIsOne:
    return n == 1 ? "one" : "other";
  case PluralRule::OneIsZeroOne:
    return n == 0 || n == 1 ? "one" : "other";
  case PluralRule::OtherOnly:
    break;
  }
  return "other";
}

// Works on the decimal text, so the smallest 64-bit value needs no negation, which would overflow.
// The sign is set aside before digits are counted. With group "," and groupFrom 4, -1234567 gets
// separators before the digits at index 1 and 4, where 6 and 3 digits remain, giving "-1,234,567";
// with groupFrom 5, 1234 stays "1234".
std::string Catalogue::Number(std::int64_t value) const {
  std::string digits = std::to_string(value);
  std::string sign;
  if (!digits.empty() && digits[0] == '-') {
    sign = "-";
    digits.erase(0, 1);
  }
  if (int(digits.size()) < groupFrom_) return sign + digits;
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += group_;
    out += digits[i];
  }
  return sign + out;
}

std::string Catalogue::Day(int year, int month, int day) const {
  std::string months = Get("date.months");
  // The number itself is the result if the list has no name for this month.
  std::string name = std::to_string(month);
  std::size_t start = 0;
  // The names are one text separated by '|'. For month 2 of "Jan|Feb|Mar" the first bar is at 3,
  // so start becomes 4 and the next bar at 7 yields "Feb". Month 5 runs out of bars and keeps "5".
  for (int m = 1; m <= 12; ++m) {
    std::size_t end = months.find('|', start);
    if (m == month) {
      name = months.substr(start, end == std::string::npos ? std::string::npos : end - start);
      break;
    }
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // Passed as texts, not integers, so that Number does not put a group separator into the year.
  return Get("date.day", {{"day", std::to_string(day)}, {"month", name}, {"year", std::to_string(year)}});
}

namespace {

// The year, month and day of a YYYY-MM-DD text, or nothing.
std::optional<std::array<int, 3>> ReadDay(std::string_view d) {
  auto digits = [&](std::size_t from, std::size_t count) {
    int v = 0;
    for (std::size_t i = from; i < from + count; ++i) {
      // -1 cannot come from digits, and the range checks below reject it for year, month and day
      // alike.
      if (!std::isdigit(static_cast<unsigned char>(d[i]))) return -1;
      v = v * 10 + (d[i] - '0');
    }
    return v;
  };
  // This check must come before the digits are read, as it guarantees the positions they index.
  // The day is tested against 31 whatever the month, so "2024-02-31" is accepted.
  if (d.size() != 10 || d[4] != '-' || d[7] != '-') return std::nullopt;
  int year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return std::array<int, 3>{year, month, day};
}

} // namespace

// A text that is not a date is returned unchanged.
std::string Catalogue::Day(std::string_view d) const {
  auto day = ReadDay(d);
  return day ? Day((*day)[0], (*day)[1], (*day)[2]) : std::string(d);
}

std::string Catalogue::ShortDay(std::string_view d) const {
  auto day = ReadDay(d);
  if (!day) return std::string(d);
  // Takes the parts from the text itself and so keeps leading zeros: "2024-03-05" passes "03" and
  // "05", where Day would pass "5" for the day.
  return Get("date.short", {{"year", std::string(d.substr(0, 4))},
                            {"month", std::string(d.substr(5, 2))},
                            {"day", std::string(d.substr(8, 2))}});
}

Arg::Arg(const char* n, std::int64_t v, int) : name(n), value(v) {}
Arg::Arg(const char* n, std::string v) : name(n), value(std::move(v)) {}
Arg::Arg(const char* n, const char* v) : name(n), value(std::string(v)) {}
Arg::Arg(std::string n, std::variant<std::int64_t, std::string> v) : name(std::move(n)), value(std::move(v)) {}
Arg::Arg(const Arg&) = default;
Arg::Arg(Arg&&) noexcept = default;
Arg& Arg::operator=(const Arg&) = default;
Arg& Arg::operator=(Arg&&) noexcept = default;
Arg::~Arg() = default;

std::string Catalogue::Get(std::string_view id, std::initializer_list<Arg> args) const {
  return Get(id, std::vector<Arg>(args));
}

std::string Catalogue::Get(std::string_view id, const std::vector<Arg>& args) const {
  auto it = texts_.find(id);
  if (it != texts_.end()) return Fill(it->second, args);
  // The fallback fills the message itself, so its own plural rule and digit grouping apply to it.
  // An id unknown to both comes back as the text, which makes the gap visible.
  if (fallback_ && fallback_->Has(id)) return fallback_->Get(id, args);
  return std::string(id);
}

std::string Catalogue::Get(const Message& message) const {
  if (message.empty()) return {};
  // Works on a copy so the caller's message is unchanged. A text argument that equals a known id
  // is replaced by that id's text, which lets one message be put inside another; the inner text is
  // fetched without arguments.
  std::vector<Arg> args = message.args;
  for (Arg& a : args)
    if (auto* s = std::get_if<std::string>(&a.value); s && (Has(*s) || (fallback_ && fallback_->Has(*s))))
      a.value = Get(*s);
  return Get(message.id, args);
}

std::string Catalogue::Fill(std::string_view message, const std::vector<Arg>& args) const {
  std::vector<Piece> pieces;
  std::string why;
  // A malformed message is shown as it stands instead of being lost.
  if (!Split(message, pieces, why)) return std::string(message);
  auto find = [&](const std::string& name) -> const Arg* {
    for (const Arg& a : args)
      if (a.name == name) return &a;
    return nullptr;
  };
  auto write = [&](const Arg* a) {
    if (!a) return std::string();
    if (auto* n = std::get_if<std::int64_t>(&a->value)) return Number(*n);
    return std::get<std::string>(a->value);
  };
  std::string out;
  for (const Piece& p : pieces) {
    if (p.kind == Piece::Literal) {
      out += p.text;
    } else if (p.kind == Piece::Argument) {
      const Arg* a = find(p.text);
      // A missing argument leaves its placeholder in the output, such as "{name}".
      out += a ? write(a) : "{" + p.text + "}";
    } else {
      const Arg* a = find(p.text);
      const std::int64_t* n = a ? std::get_if<std::int64_t>(&a->value) : nullptr;
      // A missing or non-integer argument counts as 0 when a form is chosen.
      std::int64_t value = n ? *n : 0;
      // An exact selector beats the category, and "other" comes last. With forms "=0", "one" and
      // "other" under one-is-0-1, 0 takes "=0" although its category is "one", 1 takes "one" and 5
      // takes "other".
      const std::string exact = "=" + std::to_string(value), category = Plural(value);
      const std::string* chosen = nullptr;
      for (auto& [selector, form] : p.forms)
        if (selector == exact) chosen = &form;
      for (auto& [selector, form] : p.forms)
        if (!chosen && selector == category) chosen = &form;
      for (auto& [selector, form] : p.forms)
        if (!chosen && selector == "other") chosen = &form;
      // '#' is the number itself, put in before the form's own placeholders so none of their texts is touched
      std::string form = *chosen;
      const std::string number = Number(value);
      // The search resumes behind the inserted number, so a '#' in the group separator cannot be
      // replaced again without end. The whole form is covered, so a '#' inside a nested plural
      // also becomes the outer number.
      for (std::size_t k = form.find('#'); k != std::string::npos; k = form.find('#', k + number.size()))
        form.replace(k, 1, number);
      // The same arguments serve the nested placeholders, and each call works one level of braces
      // further in.
      out += Fill(form, args);
    }
  }
  return out;
}

} // namespace pondle::text
