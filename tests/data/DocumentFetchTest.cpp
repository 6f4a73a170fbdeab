/*
 * Checks how a base URL is turned into document texts, with a scripted getter in place of a
 * network. Each table row gives the answers by document key; the getter notes the paths it is
 * asked for, and the test then compares the result flag, the error text, the order of requests and
 * the keys that got a text. A separate test covers splitting a base URL into origin and path
 * prefix.
 */
#include "data/DocumentFetch.h"
#include "data/Documents.h"
#include <gtest/gtest.h>

namespace pondle {
namespace {

// What a server answers for each document of a base; a document not listed is answered with 200 and "{}".
struct BaseCase {
  const char* name;
  std::string base;
  std::map<std::string, DocumentAnswer> answers;
  bool ok;
  std::string error;
  std::vector<std::string> asked; // the paths GET was called with, in order
  std::vector<std::string> texts; // the keys that got a text
};

DocumentAnswer Status(int status, std::string body = "") { return {true, "", status, std::move(body)}; }
DocumentAnswer NoAnswer(std::string why) { return {false, std::move(why), 0, ""}; }

// Request order, which differs from the sorted order of the result map: path is asked for before
// obstacle, but its key comes after it in the expected texts.
const std::vector<std::string> kAllPaths{"/c/config.json", "/c/level.json", "/c/monster.json", "/c/path.json",
                                         "/c/obstacle.json"};

// A 404 only leaves its key out, while a 503 or a missing answer ends the run. With 503 for
// monster, three paths are asked for and the config and level texts stay in the map despite the
// failure. The table must stay below kAllPaths, because its rows copy that vector during
// initialization.
const BaseCase kBaseCases[] = {
    {"AllThere", "http://h:1/c/", {}, true, "", kAllPaths, {"config", "level", "monster", "obstacle", "path"}},
    {"NotFoundHasNoText",
     "http://h:1/c",
     {{"level", Status(404, "gone")}},
     true,
     "",
     kAllPaths,
     {"config", "monster", "obstacle", "path"}},
    {"OtherStatusStops",
     "http://h:1/c",
     {{"monster", Status(503)}},
     false,
     "GET http://h:1/c/monster.json: status 503",
     {kAllPaths.begin(), kAllPaths.begin() + 3},
     {"config", "level"}},
    {"NoAnswerStops",
     "http://h:1/c",
     {{"config", NoAnswer("Connection")}},
     false,
     "GET http://h:1/c/config.json: Connection",
     {"/c/config.json"},
     {}},
    {"BareScheme", "http://", {}, false, "not an http:// URL: http://", {}, {}},
};

class DocumentsFromHttpBase : public ::testing::TestWithParam<BaseCase> {};

TEST_P(DocumentsFromHttpBase, MapsAnswersToTextsOrOneError) {
  const BaseCase& c = GetParam();
  std::vector<std::string> asked;
  auto get = [&](const std::string& origin, const std::string& path, std::size_t maxBytes) {
    EXPECT_EQ(origin, "http://h:1");
    EXPECT_EQ(maxBytes, MaxDocumentBytes);
    asked.push_back(path);
    // Drops the 3 characters of "/c/" and the 5 of ".json": "/c/level.json" has 13, so 5 are taken
    // from index 3, giving "level".
    std::string key = path.substr(3, path.size() - 3 - 5);
    auto it = c.answers.find(key);
    return it == c.answers.end() ? Status(200, "{}") : it->second;
  };
  std::map<std::string, std::string> texts;
  std::string error;
  EXPECT_EQ(ReadDocumentsFromHttpBase(c.base, get, texts, error), c.ok);
  EXPECT_EQ(error, c.error);
  EXPECT_EQ(asked, c.asked);
  std::vector<std::string> keys;
  for (const auto& [key, text] : texts) keys.push_back(key);
  EXPECT_EQ(keys, c.texts);
}

INSTANTIATE_TEST_SUITE_P(Answers, DocumentsFromHttpBase, ::testing::ValuesIn(kBaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentsFromHttpBase, SplitsBaseUrls) {
  std::string origin, prefix;
  EXPECT_TRUE(SplitHttpBase("http://127.0.0.1:8080/a/b/", origin, prefix));
  EXPECT_EQ(origin, "http://127.0.0.1:8080");
  EXPECT_EQ(prefix, "/a/b");
  EXPECT_TRUE(SplitHttpBase("http://host", origin, prefix));
  // The prefix still held "/a/b" from the first call, so an empty base path has to overwrite it.
  EXPECT_EQ(prefix, "");
  EXPECT_FALSE(SplitHttpBase("content", origin, prefix));
  EXPECT_FALSE(SplitHttpBase("http://", origin, prefix));
  EXPECT_FALSE(SplitHttpBase("http:///x", origin, prefix));
}

} // namespace
} // namespace pondle
