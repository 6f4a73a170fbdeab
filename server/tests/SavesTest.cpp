/*
 * Checks storing and reading a player's saved games through the fixture's calls, once for each
 * database engine. SaveBody builds an upload and Call hands it straight to the Api object, with no
 * network between. A valid write gets the next version number whatever version its writer started
 * from, and the answer tells whether it replaced a newer one. The tests follow that rule in
 * sequence, under parallel writers and across restarts, and probe the limits on names and bodies.
 */
#include "ServerFixture.h"
#include "text/Base64.h"
#include <thread>

namespace pondle::server::testing {

using Saves = ServerTest;

// Base64 lets the JSON text carry any bytes: the JSON library throws when it has to dump a string
// that is not valid UTF-8, such as the \xff byte used below.
json SaveBody(std::int64_t base, const std::string& bytes, std::int64_t minutes) {
  return json{{"baseVersion", base}, {"bytes", text::EncodeBase64(bytes)}, {"playedMinutes", minutes}};
}

TEST_P(Saves, AWriteFromAnOlderVersionWinsAndSaysItReplacedANewerOne) {
  Player p = SignIn("device-0123456789ab");
  EXPECT_EQ(Call("GET", "/v1/saves/tervik.pondle", "", p.token).status, 404);

  Response first = Call("PUT", "/v1/saves/tervik.pondle", SaveBody(0, "one", 1).dump(), p.token);
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(Body(first)["version"], 1);
  EXPECT_EQ(Body(first)["replacedNewer"], false);
  now += 60000;
  EXPECT_EQ(Body(Call("PUT", "/v1/saves/tervik.pondle", SaveBody(1, "two", 2).dump(), p.token))["version"], 2);

  // A second device still holding version 1 saves: the most recent save wins.
  Response late = Call("PUT", "/v1/saves/tervik.pondle", SaveBody(1, std::string("\0\xff", 2), 3).dump(), p.token);
  ASSERT_EQ(late.status, 200);
  EXPECT_EQ(Body(late)["version"], 3);
  EXPECT_EQ(Body(late)["replacedNewer"], true);
  EXPECT_EQ(Body(late)["replacedVersion"], 2);

  json got = Body(Call("GET", "/v1/saves/tervik.pondle", "", p.token));
  EXPECT_EQ(got["version"], 3);
  // The length of 2 is needed because a string built from the literal alone would end at its
  // leading zero byte and be empty.
  EXPECT_EQ(text::DecodeBase64(got["bytes"].get<std::string>()), std::string("\0\xff", 2));
  EXPECT_EQ(got["playedMinutes"], 3);
  // This is the time of the last write: the fixture's clock starts at 04:26:40 and was moved on by
  // 60 s.
  EXPECT_EQ(got["modified"], "2026-12-23T04:27:40.000Z");

  // Saved games belong to their player.
  Player q = SignIn("another-device-key-1");
  EXPECT_EQ(Call("GET", "/v1/saves/tervik.pondle", "", q.token).status, 404);
}

TEST_P(Saves, BodiesAreChecked) {
  Player p = SignIn("device-0123456789ab");
  struct Case {
    std::string path, body;
    int status;
  };
  // 65536 and 65537 bytes both encode to 87384 Base64 characters, so the first two cases show that
  // the limit counts decoded bytes. Empty bytes make a valid save, while a missing field does not.
  const Case cases[] = {
      {"/v1/saves/game", SaveBody(0, std::string(64 * 1024, 'x'), 0).dump(), 200},
      {"/v1/saves/game", SaveBody(0, std::string(64 * 1024 + 1, 'x'), 0).dump(), 413},
      {"/v1/saves/game", R"({"baseVersion":0,"bytes":"AAA","playedMinutes":0})", 400},  // not padded
      {"/v1/saves/game", R"({"baseVersion":0,"bytes":"AB==","playedMinutes":0})", 400}, // stray bits
      {"/v1/saves/game", R"({"baseVersion":0,"bytes":"AA==","playedMinutes":0})", 200},
      {"/v1/saves/game", R"({"baseVersion":-1,"bytes":"","playedMinutes":0})", 400},
      {"/v1/saves/game", R"({"baseVersion":1.5,"bytes":"","playedMinutes":0})", 400},
      {"/v1/saves/game", R"({"baseVersion":0,"bytes":"","playedMinutes":-3})", 400},
      {"/v1/saves/game", R"({"baseVersion":0,"bytes":"","playedMinutes":18446744073709551615})", 400},
      {"/v1/saves/game", R"({"baseVersion":0,"playedMinutes":0})", 400},
      {"/v1/saves/game", R"({"baseVersion":0,"bytes":"","playedMinutes":0})", 200},
      {"/v1/saves/game", "null", 400},
      {"/v1/saves/a%2Fb", R"({"baseVersion":0,"bytes":"","playedMinutes":0})", 400},
      {"/v1/saves/" + std::string(65, 'n'), R"({"baseVersion":0,"bytes":"","playedMinutes":0})", 400},
      {"/v1/saves/", R"({"baseVersion":0,"bytes":"","playedMinutes":0})", 400},
  };
  for (const Case& c : cases) {
    Response r = Call("PUT", c.path, c.body, p.token);
    EXPECT_EQ(r.status, c.status) << c.path << " " << c.body.substr(0, 80) << " -> " << r.body;
    EXPECT_TRUE(Body(r).is_object());
  }
}

TEST_P(Saves, ConcurrentWritersEachGetTheirOwnVersion) {
  // The test makes 202 calls from one address while the clock stands still, so the burst alone has
  // to cover them.
  settings.burst_per_token = settings.burst_per_address = 1000;
  Start();
  Player p = SignIn("device-0123456789ab");
  constexpr int Threads = 8, Writes = 25;
  // Each thread appends only to its own list and the outer vector never grows, so no lock is
  // needed.
  std::vector<std::vector<std::int64_t>> versions(Threads);
  std::vector<std::thread> writers;
  for (int t = 0; t < Threads; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < Writes; ++i) {
        Response r = Call("PUT", "/v1/saves/game", SaveBody(0, std::to_string(t), i).dump(), p.token);
        EXPECT_EQ(r.status, 200) << r.body;
        // Reading a version that is not there would throw, and an exception leaving a thread ends
        // the whole process.
        if (r.status == 200) versions[t].push_back(Body(r)["version"].get<std::int64_t>());
      }
    });
  for (auto& w : writers) w.join();
  std::set<std::int64_t> all;
  for (const auto& v : versions)
    for (std::int64_t n : v) all.insert(n);
  EXPECT_EQ(all.size(), std::size_t(Threads * Writes)); // no version handed out twice, none lost
  EXPECT_EQ(Body(Call("GET", "/v1/saves/game", "", p.token))["version"], Threads * Writes);
}

TEST_P(Saves, ARestartedServerKeepsEverythingAndMigratesNothingTwice) {
  Player p = SignIn("device-0123456789ab");
  ASSERT_EQ(Call("PUT", "/v1/saves/game", SaveBody(0, "kept", 5).dump(), p.token).status, 200);
  // p.token dates from before both restarts, so the read below also needs the sign-in to have been
  // kept.
  Start();
  Start();
  json got = Body(Call("GET", "/v1/saves/game", "", p.token));
  EXPECT_EQ(text::DecodeBase64(got["bytes"].get<std::string>()), "kept");
}

INSTANTIATE_TEST_SUITE_P(Engines, Saves, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
