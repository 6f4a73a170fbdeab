// prefs.txt as a person or a cut-short write may leave it: what reads counts, the rest is left out with one line.
#include "platform/memory/MemoryPrefs.h"
#include "platform/memory/CapturedLog.h"
#include "services/TempDir.h"
#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace pondle;

TEST(MemoryPrefs, LinesThatDoNotReadAreLeftOutWithOneErrorLineAndTheRestCounts) {
  test::TempDir dir;
  const std::string path = dir.path + "/prefs.txt";
  std::ofstream(path, std::ios::binary) << "Music 1\r\nSound abc\nTips 99999999999999\nLogin 1 2\n\nGuide -3\nCut";
  platform::CapturedLog log;
  platform::MemoryPrefs prefs(path, &log);
  EXPECT_EQ(prefs.Values(), (std::map<std::string, int>{{"Music", 1}, {"Guide", -3}}));
  auto lines = log.All();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].error);
  EXPECT_NE(lines[0].text.find("4 lines"), std::string::npos) << lines[0].text;
  EXPECT_NE(lines[0].text.find("line 2"), std::string::npos) << lines[0].text;
  // what is written back reads again whole, with nothing to say
  prefs.SetInt("Sound", 0);
  platform::CapturedLog again;
  EXPECT_EQ(platform::MemoryPrefs(path, &again).Values(),
            (std::map<std::string, int>{{"Music", 1}, {"Guide", -3}, {"Sound", 0}}));
  EXPECT_TRUE(again.All().empty());
}

TEST(MemoryPrefs, ALineIsANameAndAWholeNumberWithAnyBlanksAroundAndNothingElse) {
  struct Case {
    std::string line;
    bool reads;
    int value;
  };
  const std::vector<Case> cases{
      {" \tMusic \t 7 \t", true, 7},
      {"Music +2", true, 2},
      {"Music -2147483648", true, INT_MIN},
      {"Music 2147483647", true, INT_MAX},
      {"Music 2147483648", false, 0},
      {"Music 2x", false, 0},
      {"Music 0x10", false, 0},
      {"Music", false, 0},
      {"Music - 2", false, 0},
      {std::string("Music 2\0", 8), false, 0},
      {std::string("Mu\0sic 2", 8), false, 0}, // a name holding a NUL could not be written back whole
      {"  ", false, 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    const std::string path = dir.path + "/prefs.txt";
    std::ofstream(path, std::ios::binary) << c.line << "\n";
    platform::CapturedLog log;
    platform::MemoryPrefs prefs(path, &log);
    EXPECT_EQ(prefs.GetInt("Music", -1), c.reads ? c.value : -1) << '"' << c.line << '"';
    EXPECT_EQ(log.All().size(), c.reads ? 0u : 1u) << '"' << c.line << '"';
  }
}
