// The document checker, run as designers run it: on a copy of the shipped level set with one fault put in.
#include "../tools/check/DocumentCheck.h"
#include "CheckTool.h"
#include "services/TempDir.h"
#include "startup/ContentServer.h"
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
using json = nlohmann::json;

using test::CheckRun;
using test::RunCheck;

// A copy of content/ whose documents a test may edit.
struct ContentCopy {
  test::TempDir dir;
  // Takes just the five documents, fresh for each test, so no edit reaches the shipped content or
  // another test.
  ContentCopy() {
    for (const char* key : {"config", "level", "monster", "path", "obstacle"})
      fs::copy_file(fs::path(PONDLE_SOURCE_DIR) / "content" / (std::string(key) + ".json"),
                    fs::path(dir.path) / (std::string(key) + ".json"));
  }
  // Parses the document, lets the callback change it in place and writes the whole of it back. The
  // reading stream is a temporary that closes at the end of its statement, before the same file is
  // opened for writing and cut to nothing. A document that is not valid JSON makes the parse
  // throw, so Edit cannot follow a Write of broken text.
  void Edit(const std::string& key, const std::function<void(json&)>& edit) {
    fs::path file = fs::path(dir.path) / (key + ".json");
    json doc = json::parse(std::ifstream(file));
    edit(doc);
    std::ofstream(file) << doc.dump();
  }
  // Replaces the document with raw text, which need not be JSON at all; Edit can only produce
  // well-formed documents.
  void Write(const std::string& key, const std::string& text) {
    std::ofstream(fs::path(dir.path) / (key + ".json")) << text;
  }
};

TEST(DocumentCheckTest, ShippedLevelSetIsClean) {
  // Only errors are ruled out here: a run that prints warnings alone also exits with 0.
  CheckRun run = RunCheck(std::string(PONDLE_SOURCE_DIR) + "/content");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("0 errors"), std::string::npos) << run.output;
}

// One row of a table: the edit is applied to the document called key, and line is then looked for
// in the output. The two may concern different documents, since removing a record from
// monster.json is reported at the level that asks for it. The name becomes part of the test's
// name, so it must be unique in its table and hold only letters and digits.
struct Fault {
  const char* name;
  const char* key;
  std::function<void(json&)> edit;
  const char* line; // the line the checker must print
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of Fault. Failures
// then show the row's name instead of the bytes of the struct.
void PrintTo(const Fault& fault, std::ostream* os) { *os << fault.name; }

// The index counts from 0 while levels count from 1, so Level(d, 4) is level 5. It returns a
// reference into the document, and assigning to a member that is absent adds it. An index past the
// end would grow the array with nulls instead of failing.
json& Level(json& doc, int i) { return doc["data"][i]; }

// Each row breaks one rule, and its message gives the document, the path to the element with
// indexes from 0, and the offending value. The numbers follow from the grids the messages name: a
// path grid of 9 x 15 cells has x from 0 to 8, so a block at x = 9 is just outside, and 6 x 9 dots
// have y from 0 to 8, so a dot at y = 9 is too. A fault may set off further messages, as the test
// only looks for its own line.
const Fault kFaults[] = {
    {"KindWithoutRecord", "level", [](json& d) { Level(d, 7)["achivement"]["second"] = "M12x"; },
     "error: level.json: data[7].achivement.second: \"M12x\" has no record in monster.json"},
    {"RecordMissingForTarget", "monster",
     [](json& d) {
       auto& a = d["data"];
       // Erasing moves the later records down one place, and the loop then steps over the one that
       // moved into the gap. That does no harm while ids are unique, which the checker demands of
       // the shipped set.
       for (std::size_t i = 0; i < a.size(); ++i)
         if (a[i]["id"] == "M03") a.erase(i);
     },
     "error: level.json: data[2].achivement.first: \"M03\" has no record in monster.json"},
    {"PictureOutsideMonsterArray", "level", [](json& d) { Level(d, 0)["monster_type"][1] = "M13"; },
     "error: level.json: data[0].monster_type[1]: \"M13\" selects picture 13 of 12 monster pictures"},
    {"PictureZero", "level", [](json& d) { Level(d, 5)["disturb"][0] = "A00"; },
     "error: level.json: data[5].disturb[0]: \"A00\" selects picture 0 of 3 killer pictures"},
    {"NameWithoutNumber", "obstacle", [](json& d) { d["data"][0]["paths"][0]["type"] = "Rock"; },
     "error: obstacle.json: data[0].paths[0].type: \"Rock\" does not end in a two-digit picture number"},
    {"LevelGap", "level", [](json& d) { Level(d, 4)["level"] = 6; },
     "error: level.json: data[4].level: 6 breaks the run 1, 2, 3, ...: expected 5"},
    {"LevelRepeat", "level", [](json& d) { Level(d, 4)["level"] = 4; },
     "error: level.json: data[4].level: 4 repeats an earlier level"},
    {"OnlyTargets", "level", [](json& d) { Level(d, 0)["monster_type"] = {"M01"}; },
     "error: level.json: data[0].monster_type: holds no kind that is not a target"},
    {"RepeatedTarget", "level", [](json& d) { Level(d, 3)["achivement"]["second"] = "M01"; },
     "error: level.json: data[3].achivement.second: \"M01\" is already a target"},
    {"ThirdWithoutSecond", "level",
     [](json& d) {
       // This level has M01 as its target, and M02 now becomes another. Adding M03 to its kinds
       // keeps one that is no target, so the rule that OnlyTargets breaks is not broken here as
       // well.
       Level(d, 0)["achivement"]["third"] = "M02";
       Level(d, 0)["monster_type"].push_back("M03");
     },
     "error: level.json: data[0].achivement.third: \"M02\" is set without a second target"},
    {"EmptyBonusList", "level", [](json& d) { Level(d, 2)["bonus"]["monster"] = json::array(); },
     "error: level.json: data[2].bonus.monster: is empty: the bonus stage spawns nothing"},
    {"BonusWithoutTime", "level", [](json& d) { Level(d, 2)["bonus"].erase("time"); },
     "error: level.json: data[2].bonus.time: 0 is below 1 second"},
    {"MapWithoutLayout", "level", [](json& d) { Level(d, 6)["map"] = 99; },
     "error: level.json: data[6].map: 99 names no layout in obstacle.json"},
    {"TooFewRoutes", "path",
     [](json& d) {
       // Level 16 needs a route for each of its 10 monsters and 2 killers, 12 in all, so 11 is the
       // largest number that fails. Routes go from the end, which leaves the indexes of the others
       // as they were.
       auto& a = d["data"];
       while (a.size() > 11) a.erase(a.size() - 1);
     },
     "error: level.json: data[15].disturb: 11 routes cannot carry 10 monsters and 2 killers"},
    {"RouteOfOneCell", "path",
     [](json& d) {
       d["data"][3]["path"] = json::array({{{"x", 0}, {"y", 0}}});
     },
     "error: path.json: data[3].path: has 1 cells; a route needs 2"},
    {"RouteOutsideGrid", "path",
     [](json& d) {
       d["data"][0]["path"][0] = {{"x", 0}, {"y", -1}};
     },
     "error: path.json: data[0].path[0] (0, -1): lies outside the path grid of 9 x 15 cells"},
    {"RouteOnDot", "path",
     [](json& d) {
       // The three cells are neighbours in a row and inside the grid, so the dot in the middle is
       // what is wrong with the route.
       d["data"][0]["path"] = json::array({{{"x", 0}, {"y", 1}}, {{"x", 1}, {"y", 1}}, {{"x", 2}, {"y", 1}}});
     },
     "error: path.json: data[0].path[1] (1, 1): is a dot cell; no route may run through a dot"},
    {"RouteJumps", "path",
     [](json& d) {
       d["data"][0]["path"][3] = {{"x", 2}, {"y", 3}};
     },
     "error: path.json: data[0].path[3] (2, 3): is not a neighbour of the cell before it"},
    {"BlockOutsidePathGrid", "obstacle", [](json& d) { d["data"][0]["paths"][0]["x"] = 9; },
     "error: obstacle.json: data[0].paths[0]: (9, 7) lies outside the path grid"},
    {"ElectrifiedDotOutsideDotGrid", "obstacle", [](json& d) { d["data"][1]["paths"][0]["y"] = 9; },
     "error: obstacle.json: data[1].paths[0]: (2, 9) lies outside the dot grid of 6 x 9 dots"},
    {"RepeatedLayout", "obstacle", [](json& d) { d["data"][1]["id"] = 1; },
     "error: obstacle.json: data[1].id: 1 repeats an earlier layout"},
    {"EmptyGift", "config", [](json& d) { d["gift"] = json::array(); },
     "error: config.json: gift: is empty: the menu's gift has no size to draw"},
    {"WrongType", "level", [](json& d) { Level(d, 3)["achivement"]["first"] = 7; },
     "error: level.json: data[3].achivement.first: expected a text, found number; the game loads it as empty"},
    {"NoDataWrapper", "monster", [](json& d) { d = d["data"]; },
     "error: monster.json: the document: expected an object, found array; the game loads it as empty"},
    {"BoardTooWide", "config", [](json& d) { d["column"] = 2147483647; },
     "error: config.json: column: 2147483647 is above 100: the game builds 100"},
    {"RepeatedKind", "monster", [](json& d) { d["data"][1]["id"] = "M01"; },
     "error: monster.json: data[1].id: \"M01\" repeats an earlier record"},
};

// Parameterised by a row, so every fault runs and fails as a test of its own.
class DocumentFaultTest : public testing::TestWithParam<Fault> {};

TEST_P(DocumentFaultTest, NamesTheDocumentElementAndMember) {
  ContentCopy copy;
  copy.Edit(GetParam().key, GetParam().edit);
  CheckRun run = RunCheck(copy.dir.path);
  EXPECT_EQ(run.status, 1) << run.output;
  // The added newline means the message must end where the row's text ends; anything printed after
  // it on that line fails the test.
  EXPECT_NE(run.output.find(std::string(GetParam().line) + "\n"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Faults, DocumentFaultTest, testing::ValuesIn(kFaults),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// Values the game copes with but no designer means: each is a warning alone, and the run still passes.
const Fault kWarnings[] = {
    {"ThornsBeyondTheBoard", "level", [](json& d) { Level(d, 3)["thorn_count"] = 2000000000; },
     "warning: level.json: data[3].thorn_count: 2000000000 is more than the board's 107 cells: the game places 107"},
    {"HugeScore", "monster", [](json& d) { d["data"][4]["score"] = 2147483647; },
     "warning: monster.json: data[4].score: 2147483647 is far outside any sensible size (beyond 1000000 either way): "
     "sums that use it stop at the int range"},
    {"HugeStepReward", "monster", [](json& d) { d["data"][0]["step_reward"] = -2000000000; },
     "warning: monster.json: data[0].step_reward: -2000000000 is far outside"},
    {"HugeComboReward", "config", [](json& d) { d["combo"][1]["reward"] = 5000000; },
     "warning: config.json: combo[1].reward: 5000000 is far outside"},
    {"HugeInitialStep", "config", [](json& d) { d["initial_step"] = 2147483647; },
     "warning: config.json: initial_step: 2147483647 is far outside"},
    {"HugeBalanceStep", "config", [](json& d) { d["balance_step"] = 1000001; },
     "warning: config.json: balance_step: 1000001 is far outside"},
    {"HugeGift", "config", [](json& d) { d["gift"][0] = 2000000000; },
     "warning: config.json: gift[0]: 2000000000 is far outside"},
    {"HugeClearStageStep", "level", [](json& d) { Level(d, 2)["clear_stage_step"] = 2000000000; },
     "warning: level.json: data[2].clear_stage_step: 2000000000 is far outside"},
    {"HugeTargetCount", "level", [](json& d) { Level(d, 1)["achivement"]["first_count"] = 1999999999; },
     "warning: level.json: data[1].achivement.first_count: 1999999999 is far outside"},
};

// A suite apart from the faults, because its rows expect exit status 0 and may give just the start
// of a message.
class DocumentWarningTest : public testing::TestWithParam<Fault> {};

TEST_P(DocumentWarningTest, NamesTheDocumentElementAndMember) {
  ContentCopy copy;
  copy.Edit(GetParam().key, GetParam().edit);
  CheckRun run = RunCheck(copy.dir.path);
  EXPECT_EQ(run.status, 0) << run.output;
  // No newline is added here, since most rows stop at "is far outside" and leave the rest of the
  // sentence open.
  EXPECT_NE(run.output.find(GetParam().line), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Warnings, DocumentWarningTest, testing::ValuesIn(kWarnings),
                         [](const testing::TestParamInfo<Fault>& info) { return std::string(info.param.name); });

// Both faults go into one run, which shows that a document that cannot be parsed does not keep the
// checker from reporting the next one.
TEST(DocumentCheckTest, TextThatIsNoJsonAndMissingDocumentsAreErrors) {
  ContentCopy copy;
  copy.Write("level", "{\"data\": [");
  std::filesystem::remove(std::filesystem::path(copy.dir.path) / "obstacle.json");
  CheckRun run = RunCheck(copy.dir.path);
  EXPECT_EQ(run.status, 1);
  // Just the prefix is compared, leaving the wording of the parse error free.
  EXPECT_NE(run.output.find("error: level.json: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("error: obstacle.json: missing or empty"), std::string::npos) << run.output;
}

TEST(DocumentCheckTest, WarningsComeAfterErrorsAndAloneDoNotFail) {
  ContentCopy copy;
  copy.Edit("config", [](json& d) { d["combo"][0]["label"] = ""; });
  CheckRun warned = RunCheck(copy.dir.path);
  EXPECT_EQ(warned.status, 0) << warned.output;
  EXPECT_NE(warned.output.find("warning: config.json: combo[0].label: is empty"), std::string::npos) << warned.output;
  EXPECT_EQ(RunCheck("--no-warnings " + copy.dir.path).output.find("warning:"), std::string::npos);

  // The copy still has the blank combo label from above, so this run has an error and a warning to
  // put in order.
  copy.Edit("level", [](json& d) { Level(d, 0)["level"] = 0; });
  std::string both = RunCheck(copy.dir.path).output;
  ASSERT_NE(both.find("error: "), std::string::npos) << both;
  EXPECT_LT(both.find("error: "), both.find("warning: ")) << both;
}

// A hostile document cannot make the checker read or print without bound: one above the size limit is
// refused, and each rule lists its first problems and sums up the rest.
TEST(DocumentCheckTest, HugeDocumentsAreRefusedAndEachRuleListsItsFirstProblems) {
  ContentCopy copy;
  // 5 << 20 is 5242880 characters of padding, above the limit of 4194304 bytes whatever else the
  // document holds.
  copy.Edit("monster", [](json& d) { d["padding"] = std::string(5 << 20, 'x'); });
  copy.Edit("path", [](json& d) {
    json route = json::array();
    // The cells alternate between (0, 0) and (2, 0). That makes 499 steps that jump, and 498 cells
    // that repeat one of the first two.
    for (int k = 0; k < 500; ++k) route.push_back({{"x", k % 2 ? 2 : 0}, {"y", 0}}); // every step jumps a cell
    d["data"][0]["path"] = route;
  });
  CheckRun run = RunCheck(copy.dir.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.output.find("error: monster.json: is larger than the limit of 4194304 bytes for a document: the "
                            "game loads it as empty\n"),
            std::string::npos)
      << run.output.substr(0, 2000);
  std::size_t listed = 0;
  // Counts the listed problems by a phrase that ends in a newline. The summing-up line quotes the
  // same phrase but follows it with a quotation mark, so it is not counted.
  for (std::size_t at = 0;
       (at = run.output.find("is not a neighbour of the cell before it\n", at)) != std::string::npos; ++at)
    ++listed;
  EXPECT_EQ(listed, std::size_t(check::ProblemsListedPerRule));
  // 499 jumps less the 20 listed leave 479, and the 498 repeats below leave 478 in the same way,
  // so each rule has its own allowance. Changing ProblemsListedPerRule means changing both
  // numbers.
  EXPECT_NE(
      run.output.find("error: path.json: 479 more like \"is not a neighbour of the cell before it\" not listed\n"),
      std::string::npos)
      << run.output.substr(0, 4000);
  EXPECT_NE(run.output.find("warning: path.json: 478 more like \"repeats an earlier cell of the route: its monster "
                            "blocks itself\" not listed\n"),
            std::string::npos);
  EXPECT_LT(run.output.size(), 20000u);
}

TEST(DocumentCheckTest, ReadsAnHttpBase) {
  ContentCopy copy;
  // The fault is put into the served copy, so finding it in the output proves that the documents
  // came through the server.
  copy.Edit("level", [](json& d) { Level(d, 1)["map"] = 77; });
  fixtures::ContentServer server(copy.dir.path);
  CheckRun run = RunCheck(server.BaseUrl());
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("error: level.json: data[1].map: 77 names no layout"), std::string::npos) << run.output;

  server.failing = true;
  CheckRun down = RunCheck(server.BaseUrl());
  EXPECT_EQ(down.status, 1);
  // rfind with position 0 can match only at the very start, so the output has to open with this
  // error, and it names the base address rather than a single document.
  EXPECT_EQ(down.output.rfind("error: " + server.BaseUrl() + ": ", 0), 0u) << down.output;

  // A server whose document never ends: the checker reads it to the bound and refuses it, as the game does.
  fixtures::ContentServer endless(copy.dir.path, "level");
  CheckRun huge = RunCheck(endless.BaseUrl());
  EXPECT_EQ(huge.status, 1);
  // The same limit as for a file on disk, reached here by counting what arrives.
  EXPECT_NE(huge.output.find("level.json: is larger than the limit of 4194304 bytes"), std::string::npos)
      << huge.output.substr(0, 2000);
}

} // namespace
} // namespace pondle
