// The text catalogue checker, run as a translator runs it: on a copy of the shipped catalogues with a fault put in.
#include "CheckTool.h"
#include "services/TempDir.h"
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace pondle {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

using test::CheckRun;
using test::RunCheck;

// A missing or malformed file makes parse throw, so the test stops there and never goes on with an
// empty catalogue.
json Read(const fs::path& file) { return json::parse(std::ifstream(file)); }
// The stream is a temporary: it is flushed and closed when the statement ends, so the file is
// whole before RunCheck reads it.
void Write(const fs::path& file, const json& doc) { std::ofstream(file) << doc.dump(2); }

TEST(TextCheck, TheShippedCataloguesAndTheIdsTheCodeUsesAreClean) {
  // The one run here given --sources, so ids used in the code are checked only by this test; the
  // fault cases look at catalogues alone.
  CheckRun run =
      RunCheck("--texts " + std::string(PONDLE_SOURCE_DIR) + "/texts --sources " + PONDLE_SOURCE_DIR + "/src");
  EXPECT_EQ(run.status, 0) << run.output;
  // The colon and space before the 0 matter: a bare "0 errors" would also be found in "10 errors".
  EXPECT_NE(run.output.find(": 0 errors"), std::string::npos) << run.output;
}

// Each fault is made in a second language written from English, and named by its file and entry.
TEST(TextCheck, NamesEachFaultOfALanguageByFileAndEntry) {
  const json english = Read(fs::path(PONDLE_SOURCE_DIR) / "texts" / "en.json");
  struct Case {
    std::string what;
    std::function<void(json&)> edit;
    // Looked for as a part of the output, so other lines printed beside it do no harm.
    std::string says;
  } cases[] = {
      {"a missing entry", [](json& d) { d["texts"].erase("menu.play"); }, "xx.json: menu.play is missing"},
      {"an extra entry", [](json& d) { d["texts"]["menu.plai"] = "Jugar"; }, "xx.json: menu.plai is not in English"},
      {"a renamed placeholder", [](json& d) { d["texts"]["continue.text"] = "¿Seguir el nivel {nivel}?"; },
       "xx.json: continue.text lacks the placeholder {level}"},
      {"a malformed entry", [](json& d) { d["texts"]["goal.level"] = "Nivel {level"; },
       "xx.json: goal.level: malformed: a '{' is never closed"},
      {"a plural with no other form", [](json& d) { d["texts"]["gift.steps"] = "{steps, plural, one {# paso}}"; },
       "xx.json: gift.steps: malformed: the plural of steps has no 'other' form"},
      {"a file not named after its tag", [](json& d) { d["language"]["tag"] = "yy"; },
       "the file must be named yy.json"},
      {"English's setting taken", [](json& d) { d["language"]["setting"] = 1; }, "the setting 1 is en.json's too"},
      {"no texts object", [](json& d) { d.erase("texts"); },
       "xx.json: needs a \"language\" object and a \"texts\" object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    Write(fs::path(dir.path) / "en.json", english);
    json other = english;
    other["language"]["tag"] = "xx";
    other["language"]["setting"] = 900;
    // The edit comes after the tag and setting are given, so a case can override them: one turns
    // "xx" into "yy" while the file stays xx.json, another puts 1 in place of 900 to collide with
    // English.
    c.edit(other);
    Write(fs::path(dir.path) / "xx.json", other);
    CheckRun run = RunCheck("--texts " + dir.path);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  }
  // An empty directory leaves no English to compare with; that must end in status 1 too.
  test::TempDir none;
  CheckRun run = RunCheck("--texts " + none.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("no readable en.json"), std::string::npos) << run.output;
}

} // namespace
} // namespace pondle
