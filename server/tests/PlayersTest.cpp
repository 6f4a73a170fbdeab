/*
 * Checks how a player is created, recognised and kept signed in, and which device keys, names and
 * tokens the server accepts. The requests go through Call to the sign-in route, and the tokens it
 * returns are then tried on a save that does not exist: 404 means that the token was accepted, 401
 * that it was not. Two tests reach behind the API, one to plant an older player directly in
 * storage and one to search the database files. The name and day helpers are tested on their own,
 * without a server.
 */
#include "ServerFixture.h"
#include "Validation.h"
#include <fstream>
#include <sstream>

namespace pondle::server::testing {

using Players = ServerTest;

TEST_P(Players, ANewDeviceIsCreatedAndAKnownOneSignsInAgainWithAFreshToken) {
  const std::string device = Key("device-0123456789ab");
  Response first = Call("POST", "/v1/players", json{{"device", device}, {"name", "Ann"}}.dump());
  ASSERT_EQ(first.status, 201) << first.body;
  json a = Body(first);
  EXPECT_EQ(a["name"], "Ann");
  // 42 characters of base64 carry 252 bits, so 256 bits need 43.
  EXPECT_GE(a["token"].get<std::string>().size(), 43u); // 256 random bits

  Response again = Call("POST", "/v1/players", json{{"device", device}}.dump());
  ASSERT_EQ(again.status, 200) << again.body;
  json b = Body(again);
  EXPECT_EQ(b["player"], a["player"]);
  EXPECT_EQ(b["name"], "Ann"); // no name given keeps the name
  EXPECT_NE(b["token"], a["token"]);
  // Both sign-ins stay valid (two tabs of one browser), and a rename sticks.
  for (const json& token : {a["token"], b["token"]})
    EXPECT_EQ(Call("GET", "/v1/saves/game", "", token.get<std::string>()).status, 404);
  EXPECT_EQ(Body(Call("POST", "/v1/players", json{{"device", device}, {"name", "Bo"}}.dump()))["name"], "Bo");

  json other = Body(Call("POST", "/v1/players", json{{"device", Key("another-device-key-1")}}.dump()));
  EXPECT_NE(other["player"], a["player"]);
  EXPECT_FALSE(other["name"].get<std::string>().empty()); // a generated name
  // Another player cannot take Bo's name at sign-in either: the sign-in goes through, the name does not.
  json third = Body(Call("POST", "/v1/players", json{{"device", Key("third-device-key-1")}, {"name", "BO"}}.dump()));
  // The first device was renamed to Bo above, so "BO" is taken although its case differs. The
  // client learns this from nameRefused, while the sign-in itself still returns a player.
  EXPECT_NE(third["name"], "BO");
  EXPECT_EQ(third["nameRefused"], "taken");
}

// With room for two tokens, the third sign-in pushes out the oldest and leaves the other two
// working.
TEST_P(Players, OnlyTheNewestTokensOfAPlayerStayValid) {
  settings.tokens_per_player = 2;
  Start();
  std::vector<std::string> tokens;
  for (int i = 0; i < 3; ++i) tokens.push_back(SignIn("device-0123456789ab").token);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", tokens[0]).status, 401);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", tokens[1]).status, 404);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", tokens[2]).status, 404);
}

TEST_P(Players, ANewDeviceNeedsAKeyOf128RandomBitsAndAnOldShortKeyStillSignsIn) {
  // A player from before keys were checked for strength, with a short key.
  SignInRequest legacy{
      crypto::Sha256Hex("0123456789abcdef"), std::nullopt, "Frog 0001", crypto::Sha256Hex("t"), 8, true, now};
  // Going straight to storage skips the check on the key's strength. Storage is given the key's
  // SHA-256, which is what lets the sign-in below find this player from the plain key.
  std::int64_t old = storage->SignIn(legacy).player;
  struct Case {
    std::string device;
    int status;
  };
  // The two keys ending in "!" and "0" differ in that last character alone, so the 400 is due to
  // the alphabet and not to length or randomness. The last key is cut to at most 128 characters.
  const Case cases[] = {
      {"0123456789abcdef", 200},                 // the old key: its player stays reachable
      {"0123456789abcdeg", 400},                 // a new short key
      {std::string(32, 'k'), 400},               // long enough, one character over and over
      {"abcdabcdabcdabcdabcdabcdabcdabcd", 400}, // a pattern
      {"Zk3_q9Tm-xR2vLp8Wn4sYb7Hc1Fd6Gj!", 400}, // not URL-safe base64
      {"Zk3_q9Tm-xR2vLp8Wn4sYb7Hc1Fd6Gj0", 201}, // 32 random URL-safe base64 characters
      {(Key("1") + Key("2") + Key("3")).substr(0, 128), 201},
  };
  for (const Case& c : cases) {
    const std::string& device = c.device;
    Response r = Call("POST", "/v1/players", json{{"device", device}}.dump());
    EXPECT_EQ(r.status, c.status) << device << " -> " << r.body;
    // The status alone would not show which player was found, so the id must be the planted one.
    if (device == "0123456789abcdef") {
      EXPECT_EQ(Body(r)["player"], old);
    }
  }
}

TEST_P(Players, SignInBodiesAreChecked) {
  struct Case {
    std::string body;
    int status;
  };
  const std::string longName(21, 'x');
  // The \n in the raw string is a JSON escape, so a real line feed arrives inside the key. Names
  // are tried on both sides of the limit, 20 characters accepted and 21 refused. The cases about
  // names use a strong key of their own, so a 400 is about the name and a 201 means a new player.
  const Case cases[] = {
      {json{{"device", std::string(129, 'k')}}.dump(), 400},
      {R"({"device":"0123456789abcdef\n"})", 400},
      {R"({"device":12345678901234567890})", 400},
      {R"({"name":"Ann"})", 400},
      {"[]", 400},
      {"{", 400},
      {"", 400},
      {json{{"device", Key("device-name-long-1")}, {"name", longName}}.dump(), 400},
      {json{{"device", Key("device-name-long-2")}, {"name", std::string(20, 'x')}}.dump(), 201},
      {json{{"device", Key("device-name-utf8-1")}, {"name", "Ōkami 🐸"}}.dump(), 201},
      {json{{"device", Key("device-name-ctrl-1")}, {"name", "a\tb"}}.dump(), 400},
      {json{{"device", Key("device-name-bidi-1")}, {"name", "abc\u202Edef"}}.dump(), 400},
      {json{{"device", Key("device-name-bidi-2")}, {"name", "x\u2066y"}}.dump(), 400},
      {json{{"device", Key("device-name-empty")}, {"name", ""}}.dump(), 400},
      {json{{"device", Key("device-name-number")}, {"name", 7}}.dump(), 400},
  };
  for (const Case& c : cases) {
    Response r = Call("POST", "/v1/players", c.body);
    EXPECT_EQ(r.status, c.status) << c.body << " -> " << r.body;
    // A refusal must be a JSON object with an error even when the request body was not JSON at
    // all.
    if (r.status == 400) {
      EXPECT_TRUE(Body(r).contains("error"));
    }
  }
}

// The first three refusals are malformed encodings. The last three are well-formed UTF-8 and are
// refused for the character itself: U+0085, U+200F and U+007F.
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

TEST(UtcDays, ADayIsItsMidnightAndAnythingElseIsNoDay) {
  struct Case {
    const char* text;
    std::optional<std::int64_t> start;
  };
  // Text of the right length is not enough: "+026-01-01" has ten characters, but a sign where a
  // digit belongs.
  for (const Case& c : std::initializer_list<Case>{{"1970-01-01", 0},
                                                   {"1969-12-31", -86400000},
                                                   {"2026-12-24", 1798070400000},
                                                   {"2024-02-29", 1709164800000}, // a leap day
                                                   {"2026-02-29", std::nullopt},
                                                   {"2026-04-31", std::nullopt},
                                                   {"2026-13-01", std::nullopt},
                                                   {"2026-00-10", std::nullopt},
                                                   {"2026-1-01", std::nullopt},
                                                   {"2026/01/01", std::nullopt},
                                                   {"+026-01-01", std::nullopt},
                                                   {"2026-01-01T", std::nullopt},
                                                   {"", std::nullopt}}) {
    EXPECT_EQ(utc::DayStart(c.text), c.start) << c.text;
    if (c.start) {
      EXPECT_EQ(utc::Day(*c.start), c.text);
      // This matters most before 1970: the last millisecond of 1969-12-31 is -1, and a division
      // rounding toward zero would put it in 1970-01-01.
      EXPECT_EQ(utc::Day(*c.start + 86400000 - 1), c.text); // the day's last millisecond
    }
  }
}

TEST_P(Players, TokensAndDeviceKeysAreStoredOnlyAsDigests) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "reads the database file";
  Response r = Call("POST", "/v1/players", R"({"device":"secret-device-key-42-Zk3q9TmxR2vLp8Wn4s","name":"Ann"})");
  std::string token = Body(r)["token"];
  // The server's objects are released first so that the files are read with the storage closed.
  api.reset();
  pool.reset();
  storage.reset(); // everything on disk
  std::string bytes;
  // Every file in the directory is searched, not just the main one, so anything the engine keeps
  // beside the database is covered.
  for (const auto& file : std::filesystem::directory_iterator(database->Directory())) {
    std::ifstream in(file.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    bytes += all.str();
  }
  // Without a string that must be found, the two searches below would also pass on an empty or
  // wrong file.
  EXPECT_NE(bytes.find("Ann"), std::string::npos); // the file is the one written
  EXPECT_EQ(bytes.find(token), std::string::npos);
  EXPECT_EQ(bytes.find("secret-device-key-42-Zk3q9TmxR2vLp8Wn4s"), std::string::npos);
  // Gives the fixture back the objects released above before the test ends.
  Start();
}

TEST_P(Players, RequestsWithoutAValidTokenAre401) {
  EXPECT_EQ(Call("GET", "/v1/saves/game").status, 401);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", "not-a-token").status, 401);
  EXPECT_EQ(Call("POST", "/v1/runs", Replay(1, 1, 1).dump()).status, 401);
  // The board can be read without a token, but `around=me` needs one to know whose place to show.
  EXPECT_EQ(Call("GET", "/v1/leaderboards/score?around=me").status, 401);
  // The request is built by hand because Call takes a token, and this one needs an authorization
  // of another scheme.
  Request r;
  r.method = "GET";
  r.path = "/v1/saves/game";
  r.authorization = "Basic abc";
  EXPECT_EQ(api->Handle(r).status, 401);
}

INSTANTIATE_TEST_SUITE_P(Engines, Players, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
