#include "ServerFixture.h"
#include "Validation.h"
#include <fstream>
#include <sstream>

namespace pondle::server::testing {

using Players = ServerTest;

TEST_P(Players, ANewDeviceIsCreatedAndAKnownOneSignsInAgainWithAFreshToken) {
  Response first = Call("POST", "/v1/players", R"({"device":"device-0123456789ab","name":"Ann"})");
  ASSERT_EQ(first.status, 201) << first.body;
  json a = Body(first);
  EXPECT_EQ(a["name"], "Ann");
  EXPECT_GE(a["token"].get<std::string>().size(), 43u); // 256 random bits

  Response again = Call("POST", "/v1/players", R"({"device":"device-0123456789ab"})");
  ASSERT_EQ(again.status, 200) << again.body;
  json b = Body(again);
  EXPECT_EQ(b["player"], a["player"]);
  EXPECT_EQ(b["name"], "Ann"); // no name given keeps the name
  EXPECT_NE(b["token"], a["token"]);
  // Both sign-ins stay valid (two tabs of one browser), and a rename sticks.
  for (const json& token : {a["token"], b["token"]})
    EXPECT_EQ(Call("GET", "/v1/saves/game", "", token.get<std::string>()).status, 404);
  EXPECT_EQ(Body(Call("POST", "/v1/players", R"({"device":"device-0123456789ab","name":"Bo"})"))["name"], "Bo");

  json other = Body(Call("POST", "/v1/players", R"({"device":"another-device-key-1"})"));
  EXPECT_NE(other["player"], a["player"]);
  EXPECT_FALSE(other["name"].get<std::string>().empty()); // a generated name
}

TEST_P(Players, OnlyTheNewestTokensOfAPlayerStayValid) {
  settings.tokens_per_player = 2;
  Start();
  std::vector<std::string> tokens;
  for (int i = 0; i < 3; ++i) tokens.push_back(SignIn("device-0123456789ab").token);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", tokens[0]).status, 401);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", tokens[1]).status, 404);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", tokens[2]).status, 404);
}

TEST_P(Players, SignInBodiesAreChecked) {
  struct Case {
    std::string body;
    int status;
  };
  const std::string longName(21, 'x');
  const Case cases[] = {
      {R"({"device":"0123456789abcdef"})", 201},
      {R"({"device":"0123456789abcde"})", 400}, // 15 characters
      {json{{"device", std::string(129, 'k')}}.dump(), 400},
      {json{{"device", std::string(128, 'k')}}.dump(), 201},
      {R"({"device":"0123456789abcdef\n"})", 400},
      {R"({"device":12345678901234567890})", 400},
      {R"({"name":"Ann"})", 400},
      {"[]", 400},
      {"{", 400},
      {"", 400},
      {json{{"device", "device-name-long-1"}, {"name", longName}}.dump(), 400},
      {json{{"device", "device-name-long-2"}, {"name", std::string(20, 'x')}}.dump(), 201},
      {json{{"device", "device-name-utf8-1"}, {"name", "Ōkami 🐸"}}.dump(), 201},
      {json{{"device", "device-name-ctrl-1"}, {"name", "a\tb"}}.dump(), 400},
      {json{{"device", "device-name-bidi-1"}, {"name", "abc\u202Edef"}}.dump(), 400},
      {json{{"device", "device-name-bidi-2"}, {"name", "x\u2066y"}}.dump(), 400},
      {json{{"device", "device-name-empty"}, {"name", ""}}.dump(), 400},
      {json{{"device", "device-name-number"}, {"name", 7}}.dump(), 400},
  };
  for (const Case& c : cases) {
    Response r = Call("POST", "/v1/players", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    if (r.status == 400) {
      EXPECT_TRUE(Body(r).contains("error"));
    }
  }
}

TEST(Validation, NamesAreWholeUtf8WithoutControlsOrDirectionMarks) {
  EXPECT_TRUE(validation::IsPlayerName("Frog 1234"));
  EXPECT_TRUE(validation::IsPlayerName("\xC3\xA9t\xC3\xA9")); // été
  EXPECT_FALSE(validation::IsPlayerName("\xC3"));             // cut short
  EXPECT_FALSE(validation::IsPlayerName("\xC0\xAF"));         // overlong '/'
  EXPECT_FALSE(validation::IsPlayerName("\xED\xA0\x80"));     // a surrogate
  EXPECT_FALSE(validation::IsPlayerName("\xC2\x85"));         // C1 next line
  EXPECT_FALSE(validation::IsPlayerName("\xE2\x80\x8F"));     // right-to-left mark
  EXPECT_FALSE(validation::IsPlayerName("a\x7F"));
}

TEST_P(Players, TokensAndDeviceKeysAreStoredOnlyAsDigests) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "reads the database file";
  Response r = Call("POST", "/v1/players", R"({"device":"secret-device-key-42","name":"Ann"})");
  std::string token = Body(r)["token"];
  api.reset();
  pool.reset();
  storage.reset(); // everything on disk
  std::string bytes;
  for (const auto& file : std::filesystem::directory_iterator(database->Directory())) {
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    bytes += all.str();
  }
  EXPECT_NE(bytes.find("Ann"), std::string::npos); // the file is the one written
  EXPECT_EQ(bytes.find(token), std::string::npos);
  EXPECT_EQ(bytes.find("secret-device-key-42"), std::string::npos);
  Start();
}

TEST_P(Players, RequestsWithoutAValidTokenAre401) {
  EXPECT_EQ(Call("GET", "/v1/saves/game").status, 401);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", "not-a-token").status, 401);
  EXPECT_EQ(Call("POST", "/v1/runs", Replay(1, 1, 1).dump()).status, 401);
  EXPECT_EQ(Call("GET", "/v1/leaderboards/score?around=me").status, 401);
  Request r;
  r.method = "GET";
  r.path = "/v1/saves/game";
  r.authorization = "Basic abc";
  EXPECT_EQ(api->Handle(r).status, 401);
}

INSTANTIATE_TEST_SUITE_P(Engines, Players, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
