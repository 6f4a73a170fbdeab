// The players' texts: messages with placeholders and plurals, numbers and days as each language writes them,
// the pick of a language from a device's list, and the built-in catalogues themselves.
#include "text/Catalogue.h"
#include "app/MenuController.h"
#include "services/PlayServiceController.h"
#include "text/Languages.h"
#include "ui/LeaderboardPanel.h"
#include "ui/MoveAccountController.h"
#include "ui/SettingController.h"
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

using namespace pondle;

namespace {

// Puts the texts and language settings into a JSON document and sends it through Parse, so the
// tests read a catalogue the way a stored one is read. Texts that are not an object, such as the
// null that a bare {} gives, become an empty object. If Parse refuses the document, the failure is
// recorded with its reason and English is returned, so the caller never dereferences an empty
// result.
text::Catalogue Make(const std::string& rule, const std::string& group, int groupFrom, const nlohmann::json& texts) {
  nlohmann::json doc = {{"language",
                         {{"tag", "xx"},
                          {"name", "Test"},
                          {"setting", 99},
                          {"plural", rule},
                          {"group", group},
                          {"groupFrom", groupFrom}}},
                        {"texts", texts.is_object() ? texts : nlohmann::json::object()}};
  std::string why;
  auto c = text::Catalogue::Parse(doc.dump(), why);
  EXPECT_TRUE(c) << why;
  return c ? *c : text::English();
}

} // namespace

TEST(Catalogue, FillsPlaceholdersAndPicksEachLanguagesPluralForm) {
  // One set of texts serves all three catalogues, so any difference in what they read comes from
  // the plural rule or the digit separator alone.
  const nlohmann::json texts = {
      {"left", "{n, plural, =0 {none left} one {# step left} other {# steps left}}"},
      {"next", "Next in {h} h {min} min"},
      {"nested", "{who}: {n, plural, one {# catch by {who}} other {# catches}}"},
  };
  // The rules part ways at 0 and 1: one-is-0-1 would put 0 under "one", which is why the =0 branch
  // has to be tried first, and other-only has no "one" at all, so 1 reads "1 steps left". The '#'
  // is written with the catalogue's own grouping: 12345 gives "12,345".
  const text::Catalogue en = Make("one-is-1", ",", 4, texts), fr = Make("one-is-0-1", "\u202f", 4, texts),
                        ja = Make("other-only", ",", 4, texts);
  struct Case {
    const text::Catalogue* c;
    std::string id;
    std::vector<text::Arg> args;
    std::string reads;
  } cases[] = {
      {&en, "left", {{"n", 0}}, "none left"},
      {&en, "left", {{"n", 1}}, "1 step left"},
      {&en, "left", {{"n", 2}}, "2 steps left"},
      {&en, "left", {{"n", 12345}}, "12,345 steps left"},
      {&fr, "left", {{"n", 1}}, "1 step left"},
      {&fr, "left", {{"n", 0}}, "none left"}, // =0 comes before the category
      {&fr, "left", {{"n", 1500}}, "1\u202f500 steps left"},
      {&ja, "left", {{"n", 1}}, "1 steps left"},
      {&en, "next", {{"h", 5}, {"min", 12}}, "Next in 5 h 12 min"},
      {&en, "next", {{"h", 5}}, "Next in 5 h {min} min"}, // a missing argument shows where it goes
      {&en, "nested", {{"who", "#1 Frog"}, {"n", 1}}, "#1 Frog: 1 catch by #1 Frog"}, // '#' inside an argument stays
      {&en, "no.such.id", {}, "no.such.id"},
      {&en, "Not an id {n}", {{"n", 3}}, "Not an id {n}"}, // a text of its own passes as it is
  };
  for (const Case& c : cases) EXPECT_EQ(c.c->Get(c.id, c.args), c.reads) << c.id;
}

// groupFrom is the number of digits from which separators appear, the sign not counted: with 5,
// 2027 stays whole and 12345 becomes "12.345". INT64_MIN is in the table because its magnitude
// does not fit in an int64, so plain negation would overflow.
TEST(Catalogue, WritesNumbersAndDaysForTheLanguage) {
  struct Case {
    std::string group;
    int groupFrom;
    std::int64_t n;
    std::string reads;
  } numbers[] = {
      {",", 4, 999, "999"},
      {",", 4, 1000, "1,000"},
      {",", 4, -1234567, "-1,234,567"},
      {".", 5, 2027, "2027"},
      {".", 5, 12345, "12.345"},
      {"\u202f", 4, 1234, "1\u202f234"},
      {",", 4, 0, "0"},
      {",", 4, INT64_MIN, "-9,223,372,036,854,775,808"},
  };
  for (const Case& c : numbers) EXPECT_EQ(Make("one-is-1", c.group, c.groupFrom, {}).Number(c.n), c.reads) << c.n;

  // The month names are one text split at '|', the first for January. The year must not go through
  // the digit grouping: this catalogue groups from four digits, yet 2027 has to read "2027年", not
  // "2,027年". The day loses its leading zero, 04 giving "4日".
  const text::Catalogue ja = Make("other-only", ",", 4,
                                  {{"date.months", "1月|2月|3月|4月|5月|6月|7月|8月|9月|10月|11月|12月"},
                                   {"date.day", "{year}年{month}{day}日"},
                                   {"date.short", "{year}/{month}/{day}"}});
  EXPECT_EQ(ja.Day("2027-01-04"), "2027年1月4日");
  EXPECT_EQ(ja.ShortDay("2026-12-26"), "2026/12/26");
  EXPECT_EQ(text::English().Day("2026-12-26"), "26 Dec 2026");
  EXPECT_EQ(text::English().ShortDay("2026-12-26"), "2026-12-26");
  // Whatever is not a date comes back unchanged, so a caller may pass a time or free text.
  // "2026-1-011" is as long as a real date but has its second dash in the wrong place, so a check
  // of the length alone would let it through.
  for (const char* notADay : {"09:30", "", "2026-13-01", "2026-1-011", "yesterday"}) {
    EXPECT_EQ(ja.Day(notADay), notADay);
    EXPECT_EQ(ja.ShortDay(notADay), notADay);
  }
}

TEST(Catalogue, AMalformedEntryIsLeftOutAndNamedAndADamagedDocumentIsRefused) {
  std::vector<text::Catalogue::Problem> problems;
  std::string why;
  // The language block has no group or groupFrom, and Parse must accept it so. Each entry after
  // "ok" breaks one rule: a brace never closed, a stray closing brace, an empty name, a kind other
  // than plural, a plural without "other", a selector that is no category, an open brace inside a
  // branch, and a value that is not a string.
  nlohmann::json doc = {{"language", {{"tag", "xx"}, {"name", "Test"}, {"setting", 5}, {"plural", "one-is-1"}}},
                        {"texts",
                         {{"ok", "fine {n}"},
                          {"open", "a {n"},
                          {"close", "a } b"},
                          {"empty", "a {} b"},
                          {"kind", "{n, select, a {x} other {y}}"},
                          {"noOther", "{n, plural, one {x}}"},
                          {"badSelector", "{n, plural, few1 {x} other {y}}"},
                          {"innerOpen", "{n, plural, one {x {m} other {y}}"},
                          {"number", 5}}}};
  auto c = text::Catalogue::Parse(doc.dump(), why, &problems);
  ASSERT_TRUE(c) << why;
  EXPECT_TRUE(c->Has("ok"));
  // Gathering the ids in a set leaves the order of the problems free. Comparing the whole set also
  // proves that "ok" is not among them.
  std::set<std::string> named;
  for (const auto& p : problems) named.insert(p.id);
  EXPECT_EQ(named,
            (std::set<std::string>{"open", "close", "empty", "kind", "noOther", "badSelector", "innerOpen", "number"}));
  // Here the document as a whole is at fault, so no catalogue comes back: a root that is no
  // object, JSON cut short, no language block, an unknown plural rule, a setting of 0, and a
  // groupFrom of 1.
  for (const std::string& broken :
       {std::string("[]"), std::string("{"), std::string(R"({"texts":{}})"),
        std::string(R"({"language":{"tag":"x","name":"X","setting":1,"plural":"two"},"texts":{}})"),
        std::string(R"({"language":{"tag":"x","name":"X","setting":0,"plural":"one-is-1"},"texts":{}})"),
        std::string(
            R"({"language":{"tag":"x","name":"X","setting":1,"plural":"one-is-1","groupFrom":1},"texts":{}})")}) {
    // Declared anew for each document, so the reason given for an earlier refusal cannot pass for
    // this one's.
    std::string reason;
    EXPECT_FALSE(text::Catalogue::Parse(broken, reason)) << broken;
    EXPECT_FALSE(reason.empty()) << broken;
  }
}

// The vectors are compared whole, so the order counts too: first the English ids in turn, for each
// the placeholder it lacks before the one it has too many, then the ids English does not know.
// Entry "b" must raise nothing: the two texts use the same argument, and a language may do without
// the "one" branch.
TEST(Catalogue, ComparedWithEnglishItNamesMissingExtraAndMismatchedEntries) {
  const text::Catalogue en =
      Make("one-is-1", ",", 4, {{"a", "{n} steps"}, {"b", "{n, plural, one {#} other {#}}"}, {"c", "x"}});
  const text::Catalogue other =
      Make("one-is-1", ",", 4, {{"a", "{m} pasos"}, {"b", "{n, plural, other {# x}}"}, {"d", "y"}});
  std::vector<std::string> found;
  for (const auto& p : text::Catalogue::Compare(en, other)) found.push_back(p.id + " " + p.text);
  EXPECT_EQ(found,
            (std::vector<std::string>{"a lacks the placeholder {n}", "a has the placeholder {m}, which English has not",
                                      "c is missing", "d is not in English (no text has this id)"}));
}

// The list is tried in order, and a language that matches without its region wins over a later
// exact match: "en-GB" before "de" gives English. An empty list, or one with no language the game
// has, also ends in English.
TEST(Languages, TheDevicesListPicksTheFirstLanguageItCanServe) {
  auto tag = [](std::vector<std::string> preferred) { return text::PickLanguage(preferred).Tag(); };
  EXPECT_EQ(tag({}), "en");
  EXPECT_EQ(tag({"tlh", "sw-KE"}), "en");
  EXPECT_EQ(tag({"en-GB", "de"}), "en");
  for (const text::Catalogue* c : text::BuiltinLanguages()) {
    EXPECT_EQ(tag({"tlh", c->Tag()}), c->Tag());
    // the language with another region, and a tag written in another case or with an underscore
    std::string language = c->Tag().substr(0, c->Tag().find('-'));
    // An unknown region falls back on the language alone, so this holds only while no two built-in
    // catalogues share the part before the dash. A tag without a dash is taken whole, since substr
    // accepts npos as a length.
    EXPECT_EQ(tag({language + "-ZZ"}), c->Tag());
    std::string upper = c->Tag();
    // toupper is undefined for negative values, hence the cast to unsigned char first.
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    std::replace(upper.begin(), upper.end(), '-', '_');
    EXPECT_EQ(tag({upper}), c->Tag());
    // Comparing pointers shows that the lookup returns the listed object itself, and it fails if
    // two languages carry the same setting.
    EXPECT_EQ(text::FindLanguageBySetting(c->Setting()), c);
  }
}

TEST(Languages, EveryBuiltInCatalogueReadsAndEnglishHoldsTheIdsTheCodeKeeps) {
  EXPECT_EQ(text::BuiltinLanguageProblems(), std::vector<std::string>{});
  EXPECT_EQ(text::English().Tag(), "en");
  EXPECT_EQ(text::English().Setting(), 1);
  // Code refers to these texts through constants. An id missing from English would not stop the
  // program, since Get returns an unknown id as it stands and the player would see the bare id on
  // screen.
  for (const char* id : {MenuController::GiftNotStored, MenuController::GiftSignInText, MenuController::RankedTryTitle,
                         MenuController::RankedTryText, MenuController::DailySignInText, MenuController::NoDailyText,
                         PlayServiceController::BoardsSignInText, MoveAccountController::Asking,
                         MoveAccountController::HowTo, SettingController::LeaveTitle, SettingController::LeaveText,
                         LeaderboardPanel::UnrankedName, LeaderboardPanel::UnrankedWhen})
    EXPECT_TRUE(text::English().Has(id)) << id;
  // Get gives back the id when it finds no text, so a result equal to the id means that this
  // language has nothing to show for it.
  for (const text::Catalogue* c : text::BuiltinLanguages())
    for (const auto& [id, message] : text::English().Texts()) EXPECT_NE(c->Get(id), id) << c->Tag() << " " << id;
}
