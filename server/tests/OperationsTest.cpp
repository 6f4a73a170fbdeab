#include "Metrics.h"
#include "ServerFixture.h"

namespace pondle::server::testing {

using Operations = ServerTest;

namespace {
// The value of one series in a rendered metrics page; -1 when it is missing.
double Series(const std::string& page, const std::string& series) {
  std::size_t at = page.find("\n" + series + " ");
  if (at == std::string::npos) return -1;
  return std::stod(page.substr(at + series.size() + 2));
}
} // namespace

TEST_P(Operations, HealthAnswersWhenTheStorageDoes) {
  Response r = Call("GET", "/v1/health");
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["status"], "ok");
  EXPECT_EQ(r.route, "/v1/health");
}

TEST_P(Operations, MetricsCountRunsRefusalsAndRateLimits) {
  settings.burst_signin_per_address = 2;
  Start();
  Player ann = SignIn("device-ann-0123456"), bo = SignIn("device-bo-01234567");
  ASSERT_EQ(Call("POST", "/v1/runs", Replay(500, 3, 1).dump(), ann.token).status, 200);
  ASSERT_EQ(Call("POST", "/v1/runs", Replay(500, 3, 1).dump(), bo.token).status, 409);
  json lying = Replay(900, 3, 2);
  lying["plays"] = {{"score", 100}, {"level", 3}, {"steps", 10}, {"ticks", 600}};
  ASSERT_EQ(Call("POST", "/v1/runs", lying.dump(), bo.token).status, 422);
  ASSERT_EQ(Call("POST", "/v1/runs", "{}", bo.token).status, 422);
  ASSERT_EQ(Call("POST", "/v1/players", json{{"device", "device-cy-01234567"}}.dump()).status, 429);

  Response page = Call("GET", "/metrics");
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(page.contentType.rfind("text/plain", 0), 0u);
  EXPECT_EQ(Series(page.body, "pondle_runs_accepted_total"), 1);
  EXPECT_EQ(Series(page.body, "pondle_runs_refused_total{reason=\"duplicate\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_runs_refused_total{reason=\"result_differs\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_runs_refused_total{reason=\"unreadable\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_rate_limited_total{scope=\"signin\"}"), 1);
  EXPECT_EQ(Series(page.body, "pondle_verify_play_seconds_count"), 2);
  EXPECT_EQ(Series(page.body, "pondle_verify_queue_depth"), 0);
  EXPECT_GE(Series(page.body, "pondle_storage_pool_wait_seconds_count"), 1);
}

TEST_P(Operations, ResponsesNameTheRouteAndThePlayerForTheLog) {
  Player ann = SignIn("device-ann-0123456");
  struct Case {
    const char* method;
    std::string target, token, route;
    std::optional<std::int64_t> player;
  } cases[] = {
      {"GET", "/v1/saves/slot-1", ann.token, "/v1/saves/{name}", ann.id},
      {"GET", "/v1/leaderboards/score", "", "/v1/leaderboards/{board}", std::nullopt},
      {"GET", "/v1/config/level.json", "", "/v1/config/{key}.json", std::nullopt},
      {"GET", "/v1/saves/slot-1", "not-a-token", "/v1/saves/{name}", std::nullopt},
      {"GET", "/v1/no-such-thing", "", "unmatched", std::nullopt},
      {"GET", "/v1/saves/a/b/c/d", "", "unmatched", std::nullopt},
      {"GET", "/secret/../etc", "", "unmatched", std::nullopt},
  };
  for (const Case& c : cases) {
    Response r = Call(c.method, c.target, "", c.token);
    EXPECT_EQ(r.route, c.route) << c.target;
    EXPECT_EQ(r.player, c.player) << c.target;
  }
  Response signIn = Call("POST", "/v1/players", json{{"device", "device-bo-01234567"}}.dump());
  EXPECT_EQ(signIn.player, Body(signIn)["player"].get<std::int64_t>());
}

INSTANTIATE_TEST_SUITE_P(Engines, Operations, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
