/*
 * Checks how the server turns requests down: rate limits, body sizes, unknown paths, foreign
 * origins, a database that fails or is too new, and bad settings. The Limits tests drive the
 * fixture's Api, through Call or straight through Handle. Those that need tight limits change
 * settings first and then call Start(), so that the server runs with them. The counts they expect
 * are exact because time is the fixture's `now`, which the tests move by hand. The StorageFailure
 * tests build their own Api over a Storage that throws from all its operations, and the Settings
 * test needs no server.
 */
#include "ServerFixture.h"
#include <sqlite3.h>

namespace pondle::server::testing {

using Limits = ServerTest;

// Two buckets are told apart by varying one key at a time: first one token from ten addresses,
// then one address without a token.
TEST_P(Limits, RatesArePerAddressAndPerTokenWithRetryAfter) {
  settings.rate_per_address = 1;
  settings.burst_per_address = 5;
  settings.rate_per_token = 1;
  settings.burst_per_token = 3;
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann"); // one request from 127.0.0.1
  int ok = 0;
  Response refused;
  for (int i = 0; i < 10; ++i) {
    // Ten different addresses leave each address bucket nearly full, so a 429 here can come from
    // the token's bucket alone: 3 pass and 7 are refused.
    Response r = Call("GET", "/v1/leaderboards/score", "", ann.token, "10.0.0." + std::to_string(i));
    if (r.status == 200) ++ok;
    if (r.status == 429) refused = r;
  }
  EXPECT_EQ(ok, 3); // the token's burst, though every request came from a new address
  ASSERT_EQ(refused.status, 429);
  ASSERT_FALSE(refused.headers.empty());
  // The header is looked up by position, so the test also fails if another header is put in front
  // of Retry-After.
  EXPECT_EQ(refused.headers[0].first, "Retry-After");
  EXPECT_GE(std::stoi(refused.headers[0].second), 1);

  for (int i = 0; i < 4; ++i) EXPECT_EQ(Call("GET", "/v1/config/level.json").status, 200);
  EXPECT_EQ(Call("GET", "/v1/config/level.json").status, 429); // the address's burst of 5 is spent
  // The clock counts milliseconds: 2000 is two seconds, which at 1 a second earns back two
  // requests, and the next line needs one.
  now += 2000;
  EXPECT_EQ(Call("GET", "/v1/config/level.json").status, 200); // refilled at 1 a second
}

TEST_P(Limits, ServerProcessesOnOneDatabaseShareTheLimitsOut) {
  // So slow a refill that it cannot disturb the counts: the 20 seconds that pass below earn 0.02
  // of a request.
  settings.rate_per_address = 0.001;
  settings.burst_per_address = 8;
  settings.new_players_per_address_hour = 4;
  // Raised out of the way, so that the refusals among the eight sign-ins below come from the
  // hourly limit on new players and not from the sign-in burst.
  settings.rate_signin_per_address = settings.burst_signin_per_address = 1000;
  Start();
  // Another server process on the same database.
  std::unique_ptr<Storage> otherStorage = OpenStorage(database->url, settings, database->ranks, database->ranksPrefix);
  // It has a storage connection of its own but reads the same clock, so both servers agree on when
  // the other was last seen.
  Api other(
      *otherStorage, verifier, documents, settings, origins, [this] { return now.load(); }, [](const std::string&) {});
  // Counts how many of `tries` requests get a 200. The server is a parameter because the same
  // address has to be tried at both.
  auto allowed = [&](Api& server, const std::string& address, int tries) {
    int ok = 0;
    for (int i = 0; i < tries; ++i) {
      Request r;
      r.method = "GET";
      r.path = "/v1/config/level.json";
      r.remoteAddress = address;
      if (server.Handle(r).status == 200) ++ok;
    }
    return ok;
  };
  // The order matters: this first call comes before the other server has made itself known, so api
  // has to call again after it to count two.
  api->ShareLimits();
  other.ShareLimits(); // each now sees two
  api->ShareLimits();
  // One address gets the whole service's burst of 8 between the two, not 8 from each.
  EXPECT_EQ(allowed(*api, "10.0.0.1", 10) + allowed(other, "10.0.0.1", 10), 8);
  // The total over both servers is what counts, not how it is split between them.
  int created = 0;
  for (Api* server : {api.get(), &other})
    for (int i = 0; i < 4; ++i) {
      Request r;
      r.method = "POST";
      r.path = "/v1/players";
      r.remoteAddress = "10.0.0.2";
      // The number keeps the devices distinct, since a device that is already known would not
      // answer 201. The tens are i and the units are the players created so far: if each server
      // admits two, the first uses 0, 11, 22, 32 and the second 2, 13, 24, 34.
      r.body = json{{"device", Key("device-shared-" + std::to_string(created + i * 10))}}.dump();
      if (server->Handle(r).status == 201) ++created;
    }
  EXPECT_EQ(created, 4); // new players from one address an hour, across both
  // The other process stops: once it has not been seen for a while, this one takes the whole limit again.
  now += 20 * 1000;
  api->ShareLimits();
  EXPECT_EQ(allowed(*api, "10.0.0.3", 10), 8);
}

// The fourth sign-in is refused while a config request from the same address still passes, which
// shows that sign-ins have a bucket apart from the general one.
TEST_P(Limits, SignInsFromOneAddressAreLimitedOnTheirOwn) {
  settings.burst_signin_per_address = 3;
  Start();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(
        Call("POST", "/v1/players", json{{"device", Key("device-flood-" + std::to_string(10000 + i))}}.dump()).status,
        201);
  EXPECT_EQ(Call("POST", "/v1/players", json{{"device", Key("device-flood-99999")}}.dump()).status, 429);
  EXPECT_EQ(Call("GET", "/v1/config/level.json").status, 200);
}

TEST_P(Limits, BodiesPathsAndOriginsAreChecked) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  // One byte over is enough to be refused. The token is valid, so the 413 cannot be mistaken for a
  // 401. Runs have a limit of their own, replay_body_limit.
  EXPECT_EQ(Call("PUT", "/v1/saves/game", std::string(settings.body_limit + 1, ' '), ann.token).status, 413);
  EXPECT_EQ(Call("POST", "/v1/runs", std::string(settings.replay_body_limit + 1, ' '), ann.token).status, 413);
  // Paths have to match exactly: a wrong case, a doubled slash or a dot segment is not tidied into
  // a known path but answered 404, with a JSON error.
  for (const char* path : {"/", "/v1", "/v2/players", "/v1/players/1", "/v1/config/secret", "/v1/config/../x.json",
                           "/v1/config/level.JSON", "/v1//players"}) {
    Response r = Call("GET", path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_TRUE(Body(r).contains("error"));
  }
  // A known path with a method it does not serve is a 404 too, not a 405.
  EXPECT_EQ(Call("DELETE", "/v1/saves/game", "", ann.token).status, 404);
  EXPECT_EQ(Call("GET", "/v1/config/level.json").body, *documents.Find("level"));

  // Returns an answer's headers by name and leaves its status out: these requests carry no body,
  // and the CORS headers must be right whether or not the request succeeds. Looking up an absent
  // name with [] gives an empty string, so a missing header fails the comparison.
  auto headers = [&](const std::string& method, const std::string& origin) {
    Request r;
    r.method = method;
    r.path = "/v1/players";
    r.origin = origin;
    r.remoteAddress = "127.0.0.1";
    std::map<std::string, std::string> out;
    for (const auto& [name, value] : api->Handle(r).headers) out[name] = value;
    return out;
  };
  EXPECT_EQ(headers("POST", "http://127.0.0.1:8000")["Access-Control-Allow-Origin"], "http://127.0.0.1:8000");
  EXPECT_EQ(headers("OPTIONS", "http://127.0.0.1:8000").count("Access-Control-Allow-Headers"), 1u);
  // rfind with position 0 matches at the start of the name alone, which makes it a prefix test.
  auto corsFree = [](const std::map<std::string, std::string>& h) {
    for (const auto& [name, value] : h)
      if (name.rfind("Access-Control-", 0) == 0) return false;
    return true;
  };
  EXPECT_TRUE(corsFree(headers("POST", "http://elsewhere.example")));
  EXPECT_TRUE(corsFree(headers("OPTIONS", "http://elsewhere.example")));
  // Browsers send the literal text "null" for a page with an opaque origin, such as a sandboxed
  // frame, so it must not count as an allowed one.
  EXPECT_TRUE(corsFree(headers("OPTIONS", "null")));
  // The answer differs by Origin, so every answer says so, with or without one, allowed or not.
  for (const char* method : {"POST", "OPTIONS", "GET"})
    for (const char* origin : {"http://127.0.0.1:8000", "http://elsewhere.example", ""})
      EXPECT_EQ(headers(method, origin)["Vary"], "Origin") << method << " " << origin;
}

// The sixth preflight is refused, and so is a plain GET from that address afterwards: both kinds
// of request draw on one bucket.
TEST_P(Limits, PreflightsCountAgainstTheAddress) {
  settings.rate_per_address = 1;
  settings.burst_per_address = 5;
  Start();
  Request preflight;
  preflight.method = "OPTIONS";
  preflight.path = "/v1/players";
  preflight.origin = "http://127.0.0.1:8000";
  preflight.remoteAddress = "10.0.0.9";
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api->Handle(preflight).status, 204);
  EXPECT_EQ(api->Handle(preflight).status, 429);
  EXPECT_EQ(Call("GET", "/v1/config/level.json", "", "", "10.0.0.9").status, 429);
  // An IPv6 client is one /64: another address of it shares the bucket, the next /64 has its own.
  preflight.remoteAddress = "2001:db8:0:1::5";
  // These five spend the burst of the whole /64, so the GET from a different address within it is
  // refused at its first try.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(api->Handle(preflight).status, 204);
  EXPECT_EQ(Call("GET", "/v1/config/level.json", "", "", "2001:db8:0:1:ffff::77").status, 429);
  EXPECT_EQ(Call("GET", "/v1/config/level.json", "", "", "2001:db8:0:2::5").status, 200);
}

TEST_P(Limits, ADatabaseFromANewerServerIsRefusedAtStart) {
  if (GetParam() != "sqlite") GTEST_SKIP() << "writes the database file directly";
  // The server goes before the storage it works on, and all of it before the file is opened by
  // hand, so that the fixture no longer holds the database.
  api.reset();
  pool.reset();
  storage.reset();
  sqlite3* db = nullptr;
  // substr(7) drops the seven characters in front of the file's path, since sqlite3_open is given
  // the path alone.
  ASSERT_EQ(sqlite3_open(database->url.substr(7).c_str(), &db), SQLITE_OK);
  // A schema version far above what this server writes stands for a database that a newer one has
  // upgraded.
  ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_version VALUES (99)", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_THROW(OpenStorage(database->url, settings), StorageError);
}

// Every operation fails, as a database that went away would.
class BrokenStorage : public Storage {
public:
  // Being noreturn, it lets the overrides below that promise a value end without a return
  // statement. The path in the message is a marker: the tests look for it in the log and for its
  // absence in the answer.
  [[noreturn]] static void Fail() { throw StorageError("connection to /var/secret/db lost"); }
  SignInResult SignIn(const SignInRequest&) override { Fail(); }
  std::optional<std::int64_t> PlayerOf(const std::string&, std::int64_t, std::int64_t) override { Fail(); }
  bool DropToken(const std::string&) override { Fail(); }
  std::optional<std::int64_t> FirstPlayerCreated() override { Fail(); }
  void CheckWrites(std::int64_t) override { Fail(); }
  std::optional<SaveRecord> LoadSave(std::int64_t, const std::string&) override { Fail(); }
  SaveWriteResult StoreSave(const SaveWrite&) override { Fail(); }
  void RememberDocuments(const std::string&, const std::string&, std::int64_t) override { Fail(); }
  bool KnowsDocuments(const std::string&) override { Fail(); }
  bool HasRun(const std::string&) override { Fail(); }
  RunRecordResult RecordRun(const RunRecord&) override { Fail(); }
  BoardPage ReadBoard(const BoardQuery&) override { Fail(); }
  bool IsBanned(std::int64_t) override { Fail(); }
  bool IsBannedToken(const std::string&) override { Fail(); }
  SaveUsage SavesOf(std::int64_t, const std::string&) override { Fail(); }
  void KeepReplay(const std::string&, const std::string&, std::int64_t) override { Fail(); }
  std::optional<std::string> KeptReplayOf(const std::string&) override { Fail(); }
  std::int64_t DropReplays(std::int64_t) override { Fail(); }
  std::vector<PlayerSummary> Players(const std::string&, std::int64_t) override { Fail(); }
  std::optional<PlayerDetail> Player(std::int64_t) override { Fail(); }
  bool Rename(std::int64_t, const std::string&) override { Fail(); }
  bool SetBanned(std::int64_t, bool, std::int64_t) override { Fail(); }
  std::optional<std::int64_t> RemoveRun(const std::string&) override { Fail(); }
  std::int64_t RecomputeBests() override { Fail(); }
  std::vector<KeptReplay> Replays(std::int64_t, const std::string&, std::int64_t) override { Fail(); }
  bool Backup(const std::string&, std::string&) override { Fail(); }
  std::optional<BoardEntry> StandingOf(const std::string&, const std::string&, std::int64_t) override { Fail(); }
  std::int64_t RankOf(const std::string&, const std::string&, std::int64_t, std::int64_t, std::int64_t) override {
    Fail();
  }
  std::vector<BoardEntry> ScanBests(const std::string&, const std::string&, std::int64_t, std::int64_t) override {
    Fail();
  }
  std::vector<std::pair<std::int64_t, std::string>> NamesOf(const std::vector<std::int64_t>&) override { Fail(); }
  bool KnowsDevice(const std::string&) override { Fail(); }
  void SetTransferCode(std::int64_t, const std::string&, std::int64_t, std::int64_t) override { Fail(); }
  std::optional<SignInResult> ClaimTransfer(const TransferClaim&) override { Fail(); }
  bool ChooseName(std::int64_t, const std::string&, const std::string&, const std::string&) override { Fail(); }
  std::int64_t FillLookalikeKeys(const std::function<std::string(const std::string&)>&) override { Fail(); }
  Ticket IssueTicket(const TicketIssue&) override { Fail(); }
  std::optional<Ticket> FindTicket(const std::string&) override { Fail(); }
  DailyGame DailyGameOf(const DailyGame&, std::int64_t) override { Fail(); }
  std::optional<std::int64_t> RunOwner(const std::string&) override { Fail(); }
  std::optional<std::int64_t> UploadOwner(const std::string&) override { Fail(); }
  std::optional<std::int64_t> GameOwner(const std::string&) override { Fail(); }
  std::optional<Upload> UploadOfText(const std::string&) override { Fail(); }
  std::optional<Upload> FindUpload(const std::string&) override { Fail(); }
  QueueLoad LoadOfQueue(std::int64_t, std::int64_t, std::int64_t) override { Fail(); }
  bool QueueUpload(const Upload&) override { Fail(); }
  std::optional<Upload> TakeUpload(std::int64_t, std::int64_t, std::int64_t) override { Fail(); }
  void FinishUpload(const std::string&, int, const std::string&, std::int64_t) override { Fail(); }
  std::int64_t DropUploads(std::int64_t) override { Fail(); }
  std::int64_t ServingProcesses(const std::string&, std::int64_t, std::int64_t) override { Fail(); }
  void RememberRefused(const std::string&, std::int64_t, std::int64_t) override { Fail(); }
  bool WasRefused(const std::string&) override { Fail(); }
  Refusals RefusalsSince(std::int64_t, std::int64_t) override { Fail(); }
};

TEST(StorageFailure, IsA503WithoutDetailAndTheDetailGoesToTheLog) {
  BrokenStorage storage;
  FakeRunVerifier verifier;
  ConfigDocuments documents;
  std::string error;
  ASSERT_TRUE(documents.Load(std::string(PONDLE_SOURCE_DIR) + "/content", error));
  std::vector<std::string> log;
  // The log lines are collected from construction on, so the single line expected below also means
  // that building the Api over a failing storage logs nothing.
  Api api(
      storage, verifier, documents, Settings(), {}, [] { return std::int64_t(0); },
      [&](const std::string& line) { log.push_back(line); });
  Request r;
  r.method = "POST";
  r.path = "/v1/players";
  r.body = R"({"device":"device-0123456789ab"})";
  Response response = api.Handle(r);
  EXPECT_EQ(response.status, 503);
  EXPECT_EQ(response.body.find("secret"), std::string::npos);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("/var/secret/db"), std::string::npos);
  // The device key from the request's body must stay out of the log, even when that request is the
  // one that failed.
  for (const std::string& line : log) EXPECT_EQ(line.find("device-0123456789ab"), std::string::npos);
}

// No documents are loaded and there is no log function, so the health answer has to manage without
// either. Its reason is a fixed text, not the storage's own message.
TEST(StorageFailure, HealthIsA503WithAReason) {
  BrokenStorage storage;
  FakeRunVerifier verifier;
  ConfigDocuments documents;
  Api api(
      storage, verifier, documents, Settings(), {}, [] { return std::int64_t(0); }, nullptr);
  Request r;
  r.method = "GET";
  r.path = "/v1/health";
  Response response = api.Handle(r);
  EXPECT_EQ(response.status, 503);
  nlohmann::json body = nlohmann::json::parse(response.body);
  EXPECT_EQ(body["status"], "unavailable");
  EXPECT_EQ(body["reason"], "storage unavailable");
}

TEST(Settings, EveryLimitIsNamedAndChecked) {
  Settings s;
  std::string error;
  EXPECT_TRUE(s.Set("tick_cap=600", error));
  EXPECT_EQ(s.tick_cap, 600);
  EXPECT_TRUE(s.Set("rate_per_token=0.5", error));
  EXPECT_EQ(s.rate_per_token, 0.5);
  // In turn: a fraction for a whole number, a negative, an empty value, an unknown name, no equals
  // sign, and a number too large to hold.
  for (const char* bad : {"tick_cap=1.5", "tick_cap=-1", "tick_cap=", "nope=1", "tick_cap", "body_limit=1e99"})
    EXPECT_FALSE(s.Set(bad, error)) << bad;
  // Ties the two lists together: a setting that Describe names but Get cannot read fails here.
  for (const Settings::Entry& e : Settings::Describe()) EXPECT_FALSE(s.Get(e.name).empty()) << e.name;
  EXPECT_TRUE(Settings().Check(error)) << error;
  // Check compares settings with each other: a default page one larger than the largest page
  // allowed is refused, though it was assigned here without going through Set.
  s.board_limit_default = s.board_limit_max + 1;
  EXPECT_FALSE(s.Check(error));
}

// Runs the Limits tests once per engine; the StorageFailure and Settings tests are plain TESTs and
// run once.
INSTANTIATE_TEST_SUITE_P(Engines, Limits, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
