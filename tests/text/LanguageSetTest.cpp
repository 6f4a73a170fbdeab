// A build that holds only the language block of a catalogue (the web module) knows the language by name and
// setting, reads it as English, and takes its texts when they are fetched: in place, so the engine's pointer
// to the language reads them at once; a fetched document that is not that language's is refused.
#include "text/Languages.h"
#include <gtest/gtest.h>

using namespace pondle::text;

namespace {

const EmbeddedCatalogue kFixture[] = {
    {"de.json", R"({"language": {"tag": "de", "name": "Deutsch", "setting": 4, "plural": "one-is-1"}, "texts": {}})",
     false},
    {"en.json",
     R"({"language": {"tag": "en", "name": "English", "setting": 1, "plural": "one-is-1"}, "texts": {"done": "Done", "left": "{n} left"}})",
     true},
};

} // namespace

TEST(LanguageSet, ALanguageWithoutItsTextsReadsAsEnglishUntilItsCatalogueIsTaken) {
  LanguageSet set(kFixture, std::size(kFixture));
  ASSERT_EQ(set.List().size(), 2u) << (set.Problems().empty() ? "" : set.Problems().front());
  const Catalogue* german = set.Find("de");
  ASSERT_NE(german, nullptr);
  EXPECT_EQ(set.List().front()->Tag(), "en");
  EXPECT_FALSE(set.HasTexts(*german));
  EXPECT_TRUE(set.HasTexts(set.English()));
  EXPECT_EQ(german->Name(), "Deutsch");
  EXPECT_EQ(german->Get("done"), "Done");

  std::string why;
  std::vector<std::string> problems;
  ASSERT_TRUE(set.Take("de",
                       R"({"language": {"tag": "de", "name": "Deutsch", "setting": 4, "plural": "one-is-1"},
                           "texts": {"done": "Fertig", "broken": "{n"}})",
                       why, &problems))
      << why;
  EXPECT_EQ(set.Find("de"), german) << "the language moved: the engine's pointer to it would dangle";
  EXPECT_TRUE(set.HasTexts(*german));
  EXPECT_EQ(german->Get("done"), "Fertig");
  EXPECT_EQ(german->Get("left", {{"n", 3}}), "3 left") << "an entry the catalogue lacks falls back on English";
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("broken"), std::string::npos);
}

TEST(LanguageSet, AFetchedCatalogueThatIsNotTheLanguagesIsRefusedAndChangesNothing) {
  LanguageSet set(kFixture, std::size(kFixture));
  struct Case {
    const char* tag;
    const char* json;
    const char* why;
  };
  for (
      const Case& c : {
          Case{"de", R"({"language": {"tag": "de")", ""},
          Case{
              "de",
              R"({"language": {"tag": "fr", "name": "Français", "setting": 3, "plural": "one-is-0-1"}, "texts": {"done": "OK"}})",
              "it is the catalogue of fr"},
          Case{
              "de",
              R"({"language": {"tag": "de", "name": "Deutsch", "setting": 1, "plural": "one-is-1"}, "texts": {"done": "Fertig"}})",
              "its setting 1 is not de's 4"},
          Case{"fr",
               R"({"language": {"tag": "fr", "name": "Français", "setting": 3, "plural": "one-is-0-1"}, "texts": {}})",
               "the game has no language fr"},
      }) {
    std::string why;
    EXPECT_FALSE(set.Take(c.tag, c.json, why, nullptr)) << c.json;
    EXPECT_FALSE(why.empty());
    if (*c.why) {
      EXPECT_EQ(why, c.why);
    }
    EXPECT_FALSE(set.HasTexts(*set.Find("de")));
    EXPECT_EQ(set.Find("de")->Get("done"), "Done");
  }
}
