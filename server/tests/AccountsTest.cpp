#include "AccountRules.h"
#include "ServerFixture.h"
#include <fstream>

namespace pondle::server::testing {

using Accounts = ServerTest;

TEST_P(Accounts, ACodeMovesAPlayerToANewDeviceWithItsSaveAndBoardPlace) {
  Player ann = SignIn("old-phone", "Ann");
  ASSERT_EQ(Call("PUT", "/v1/saves/game", R"({"baseVersion":0,"bytes":"AAEC","playedMinutes":5})", ann.token).status,
            200);
  ASSERT_EQ(Call("POST", "/v1/runs", Ticketed(Replay(700, 3, 1), ann).dump(), ann.token).status, 200);

  Response issued = Call("POST", "/v1/players/me/transfer", "", ann.token);
  ASSERT_EQ(issued.status, 201) << issued.body;
  std::string code = Body(issued)["code"];
  EXPECT_EQ(code.size(), 19u); // ABCD-EFGH-JKMN-PQRS: 80 bits
  EXPECT_EQ(Body(issued)["expires"], "2026-12-24T04:26:40.000Z");

  // The new phone had signed in as a player of its own; typed in lower case with spaces, the code moves it.
  Player stranger = SignIn("new-phone");
  std::string typed;
  for (char c : code) typed += c == '-' ? ' ' : char(std::tolower(c));
  Response claimed = Call("POST", "/v1/players/claim", json{{"code", typed}, {"device", Key("new-phone")}}.dump());
  ASSERT_EQ(claimed.status, 200) << claimed.body;
  json moved = Body(claimed);
  EXPECT_EQ(moved["player"], ann.id);
  EXPECT_EQ(moved["name"], "Ann");
  std::string token = moved["token"];
  EXPECT_EQ(Body(Call("GET", "/v1/saves/game", "", token))["bytes"], "AAEC");
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score", "", token))["me"]["rank"], 1);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", stranger.token).status, 401); // the phone's earlier sign-in
  EXPECT_EQ(Body(Call("POST", "/v1/players", json{{"device", Key("new-phone")}}.dump()))["player"], ann.id);
  // The old phone still signs in: nobody asked to sign it out. The code was used up.
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", ann.token).status, 200);
  EXPECT_EQ(Call("POST", "/v1/players/claim", json{{"code", code}, {"device", Key("third")}}.dump()).status, 404);

  // A lost phone: the next code, claimed with "sign out other devices", revokes the others' keys and tokens.
  std::string second = Body(Call("POST", "/v1/players/me/transfer", "", token))["code"];
  Response alone = Call("POST", "/v1/players/claim",
                        json{{"code", second}, {"device", Key("newer-phone")}, {"signOutOthers", true}}.dump());
  ASSERT_EQ(alone.status, 200) << alone.body;
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", ann.token).status, 401);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", token).status, 401);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", Body(alone)["token"]).status, 200);
  Response oldPhone = Call("POST", "/v1/players", json{{"device", Key("old-phone")}}.dump());
  EXPECT_EQ(oldPhone.status, 201); // a new player: the key no longer opens Ann's
  EXPECT_NE(Body(oldPhone)["player"], ann.id);
}

TEST_P(Accounts, CodesExpireAreReplacedAndGuessingIsLimitedPerAddress) {
  settings.burst_claim_per_address = 3;
  Start();
  Player ann = SignIn("old-phone", "Ann");
  std::string first = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  std::string second = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  auto claim = [&](const std::string& code, const std::string& address) {
    return Call("POST", "/v1/players/claim", json{{"code", code}, {"device", Key("new-phone")}}.dump(), "", address);
  };
  EXPECT_EQ(claim(first, "10.0.0.1").status, 404); // replaced by the second
  EXPECT_EQ(claim("not a code", "10.0.0.1").status, 400);
  EXPECT_EQ(claim("ABCD-EFGH-JKMN", "10.0.0.1").status, 400); // a code of 60 bits, as codes were
  EXPECT_EQ(claim(second, "10.0.0.1").status, 429);           // three tries from one address
  // A crowd of addresses each spending its tries keeps nobody else from theirs.
  for (int address = 2; address < 60; ++address)
    for (int guess = 0; guess < 4; ++guess)
      EXPECT_NE(claim("AAAA-AAAA-AAAA-AAA" + std::string(1, "ABCD"[guess]), "10.0.1." + std::to_string(address)).status,
                200);
  Response mine = claim(second, "10.0.0.200");
  EXPECT_EQ(mine.status, 200) << mine.body;
  EXPECT_EQ(claim(second, "10.0.0.201").status, 404); // used up
  std::string third = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  now += 25 * 3600 * 1000;
  EXPECT_EQ(claim(third, "10.0.0.202").status, 404); // expired
  EXPECT_EQ(Call("POST", "/v1/players/me/transfer", "").status, 401);
}

// A token that goes unused for token_idle_days stops working; every use moves that on. A sign-out ends one
// device's token only.
TEST_P(Accounts, TokensExpireUnusedAndSignOutEndsOneDevice) {
  Player ann = SignIn("ann-phone", "Ann");
  SignIn("ann-tablet"); // a player of its own, until it claims Ann's code
  std::string code = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  ASSERT_EQ(Call("POST", "/v1/players/claim", json{{"code", code}, {"device", Key("ann-tablet")}}.dump()).status, 200);
  std::string tabletToken = Body(Call("POST", "/v1/players", json{{"device", Key("ann-tablet")}}.dump()))["token"];
  const std::int64_t day = 24 * 3600 * 1000;
  auto status = [&](const std::string& token) { return Call("GET", "/v1/saves/game", "", token).status; };
  for (int days : {89, 89, 89}) { // used within each 90 days: still good
    now += days * day;
    EXPECT_EQ(status(ann.token), 404) << "after " << days << " days";
  }
  EXPECT_EQ(status(tabletToken), 401); // unused for 267 days
  now += 91 * day;
  EXPECT_EQ(status(ann.token), 401);
  std::string fresh = Body(Call("POST", "/v1/players", json{{"device", Key("ann-phone")}}.dump()))["token"];
  tabletToken = Body(Call("POST", "/v1/players", json{{"device", Key("ann-tablet")}}.dump()))["token"];
  Response out = Call("POST", "/v1/players/me/signout", "", fresh);
  ASSERT_EQ(out.status, 200) << out.body;
  EXPECT_EQ(status(fresh), 401);
  EXPECT_EQ(status(tabletToken), 404); // the other device stays signed in
  EXPECT_EQ(Call("POST", "/v1/players/me/signout", "", fresh).status, 401);
}

// A banned player's code moves nothing: the device that claims it keeps its own player, and the code stays.
TEST_P(Accounts, ABannedPlayersCodeMovesNothing) {
  Player ann = SignIn("ann-phone", "Ann");
  std::string code = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  Player claimer = SignIn("claimer-phone", "Cleo");
  ASSERT_TRUE(storage->SetBanned(ann.id, true, now));
  auto claim = [&] {
    return Call("POST", "/v1/players/claim", json{{"code", code}, {"device", Key("claimer-phone")}}.dump());
  };
  EXPECT_EQ(claim().status, 403);
  EXPECT_EQ(Call("GET", "/v1/saves/game", "", claimer.token).status, 404); // signed in still, as Cleo
  EXPECT_EQ(Body(Call("POST", "/v1/players", json{{"device", Key("claimer-phone")}}.dump()))["player"], claimer.id);
  ASSERT_TRUE(storage->SetBanned(ann.id, false, now));
  EXPECT_EQ(Body(claim())["player"], ann.id);
}

// A code stays good while other players ask for theirs; only the codes that have expired are cleared away.
TEST_P(Accounts, APlayersCodeOutlivesTheCodesOthersAskForLater) {
  Player ann = SignIn("ann-phone", "Ann");
  Player bob = SignIn("bob-phone", "Bob");
  std::string annCode = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  now += 60 * 1000;
  std::string bobCode = Body(Call("POST", "/v1/players/me/transfer", "", bob.token))["code"];
  now += 60 * 1000;
  for (auto [code, device, name] : {std::tuple{annCode, "ann-new", "Ann"}, std::tuple{bobCode, "bob-new", "Bob"}}) {
    Response claimed = Call("POST", "/v1/players/claim", json{{"code", code}, {"device", Key(device)}}.dump());
    ASSERT_EQ(claimed.status, 200) << name << ": " << claimed.body;
    EXPECT_EQ(Body(claimed)["name"], name);
  }
}

TEST_P(Accounts, NamesAreCheckedNormalisedAndUniqueIgnoringCase) {
  std::filesystem::path list = std::filesystem::temp_directory_path() / ("pondle-names-" + Key("list").substr(0, 8));
  std::ofstream(list) << "# test\nbadword\n";
  account::Blocklist blocklist;
  std::string error;
  ASSERT_TRUE(blocklist.Load(list.string(), error)) << error;
  std::filesystem::remove(list);
  api->SetNamesBlocklist(blocklist);
  Player ann = SignIn("ann-phone"), bo = SignIn("bo-phone");
  auto rename = [&](const Player& who, const std::string& name) {
    return Call("PUT", "/v1/players/me", json{{"name", name}}.dump(), who.token);
  };
  ASSERT_EQ(rename(ann, "  Ann   Lee ").status, 200);
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score?around=me", "", ann.token))["me"], nullptr); // no run yet
  Response taken = rename(bo, "ANN LEE");
  EXPECT_EQ(taken.status, 409);
  EXPECT_EQ(Body(taken)["error"], "taken");
  EXPECT_EQ(rename(bo, "\xEF\xBC\xA1nn Lee").status, 409); // a full-width A is an A
  EXPECT_EQ(rename(ann, "ann lee").status, 200);           // her own name, in other letters
  EXPECT_EQ(rename(bo, "Ann").status, 200);
  EXPECT_EQ(rename(bo, "Frog 1234").status, 400); // the form of a generated name
  EXPECT_EQ(rename(bo, "The BadWord").status, 400);
  EXPECT_EQ(rename(bo, "b.a.d.w.o.r.d").status, 400);
  json body = Body(Call("POST", "/v1/players", json{{"device", Key("ann-phone")}}.dump()));
  EXPECT_EQ(body["name"], "ann lee");
  EXPECT_EQ(Call("PUT", "/v1/players/me", "[]", ann.token).status, 400);
  EXPECT_EQ(Call("PUT", "/v1/players/me", json{{"name", "Zed"}}.dump()).status, 401);
}

// Names a reader takes for a held one are taken too, whatever scripts, digits or spacing they use, and so are
// names chosen before the server compared lookalikes, once it restarts.
TEST_P(Accounts, NamesThatPassForAnotherAreRefused) {
  auto rename = [&](const Player& who, const std::string& name) {
    return Call("PUT", "/v1/players/me", json{{"name", name}}.dump(), who.token).status;
  };
  for (const char* held : {"Marta", "Bill", "Cop"}) {
    ASSERT_EQ(rename(SignIn(held), held), 200) << held;
    // Held before names had lookalike keys: a restart gives it its key.
    database->Execute("UPDATE players SET lookalike_key = NULL");
    Start();
  }
  std::filesystem::path list = std::filesystem::temp_directory_path() / ("pondle-names-" + Key("admin").substr(0, 8));
  std::ofstream(list) << "admin\n";
  account::Blocklist blocklist;
  std::string error;
  ASSERT_TRUE(blocklist.Load(list.string(), error)) << error;
  std::filesystem::remove(list);
  api->SetNamesBlocklist(blocklist);
  Player other = SignIn("other");
  struct Case {
    const char* name;
    int status;
    const char* why;
  };
  const Case cases[] = {
      {"M\xD0\xB0rta", 400, "a Cyrillic a among Latin letters"},
      {"rnarta", 409, "rn passes for m"},
      {"BiII", 409, "capital I's pass for l's"},
      {"\xD0\xA1\xD0\xBE\xD1\x80", 409, "Cop in Cyrillic letters only"},
      {"\xD0\xB0"
       "dm\xD1\x96n",
       400, "admin with Cyrillic a and i"},
      {"4dm1n", 400, "admin with digits for letters"},
      {"The ADM1N", 400, "the same in a longer name"},
      {"Frog1234", 400, "the generated form without its space"},
      {"Frog \xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", 400, "the generated form in Arabic-Indic digits"},
      {"FROG-0042", 400, "the generated form with a dash"},
      {"Fr0g 7", 400, "the generated form with a zero for the o"},
      {"Frog 12\xD9\xA3\xD9\xA4", 400, "digits of two number systems"},
      {"\xE2\x80\x8B", 400, "a zero-width space only"},
      {"Ma\xE2\x80\x8B"
       "rta",
       400, "a zero-width space inside"},
      {"Frogger 2", 200, "a name that starts like the generated form"},
      {"Martha", 200, "a name near a held one"},
      {"\xD0\x9C\xD0\xB0\xD1\x80\xD1\x82\xD0\xB0", 200, "Marta in Cyrillic, which no reader takes for Latin"},
      {"Frog \xE6\x9D\xB1\xE4\xBA\xAC", 200, "Latin with Han"},
  };
  for (const Case& c : cases) EXPECT_EQ(rename(other, c.name), c.status) << c.why;
  EXPECT_EQ(Body(Call("POST", "/v1/players", json{{"device", Key("Cop")}}.dump()))["name"], "Cop");
}

INSTANTIATE_TEST_SUITE_P(Engines, Accounts, ::testing::Values("sqlite", "postgresql"), EngineName);

TEST(NameRules, WhatANameMayHold) {
  struct Case {
    std::string name;
    std::string stored; // empty: refused
  };
  const Case cases[] = {
      {"Ann", "Ann"},
      {"e\xCC\x81t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},                        // NFC: e + combining acute becomes é
      {"\xC5\x8Ckami \xF0\x9F\x90\xB8", "\xC5\x8Ckami \xF0\x9F\x90\xB8"}, // Ōkami 🐸
      {"  spaced   out  ", "spaced out"},
      {"12345678901234567890", "12345678901234567890"},
      {"123456789012345678901", ""}, // 21 characters
      {"", ""},
      {"   ", ""},
      {"!!!", ""}, // no letter or digit
      {"a\xC2\xA0"
       "b",
       ""}, // U+00A0 no-break space
      {"a\xE3\x80\x80"
       "b",
       ""}, // U+3000 ideographic space
      {"a\xE2\x80\x8B"
       "b",
       ""}, // U+200B zero-width space
      {"a\xE2\x81\xA0"
       "b",
       ""}, // U+2060 word joiner
      {"a\xE3\x85\xA4"
       "b",
       ""}, // U+3164 Hangul filler
      {"a\xE2\xA0\x80"
       "b",
       ""}, // U+2800 braille blank
      {"a\xF3\xA0\x80\x81"
       "b",
       ""}, // U+E0001 language tag
      {"a\xEE\x80\x80"
       "b",
       ""}, // U+E000 private use
      {"a\xCD\xB8"
       "b",
       ""}, // U+0378 unassigned
      {"a\tb", ""},
      {"abc\xE2\x80\xAE"
       "def",
       ""},                                      // right-to-left override
      {"a\xCC\x81\xCC\x82", "\xC3\xA1\xCC\x82"}, // two combining marks (NFC: an á and one more)
      {"\xC3\xA1\xCC\x82\xCC\x83", ""},          // three, one of them within the á
      {"\xC3", ""},                              // cut short
      {"\xC0\xAF", ""},                          // overlong '/'
  };
  for (const Case& c : cases) {
    account::CheckedName checked = account::CheckName(c.name);
    if (c.stored.empty()) {
      EXPECT_FALSE(checked.error.empty()) << c.name << " was accepted as " << checked.name;
    } else {
      EXPECT_EQ(checked.error, "") << c.name;
      EXPECT_EQ(checked.name, c.stored) << c.name;
    }
  }
}

TEST(TransferCodes, AreSixteenCharactersReadAloudEasily) {
  std::string code = account::NewTransferCode();
  ASSERT_EQ(code.size(), 19u);
  EXPECT_EQ(code[4], '-');
  EXPECT_EQ(code[14], '-');
  EXPECT_EQ(account::NormalTransferCode(code).size(), 16u);
  EXPECT_EQ(account::NormalTransferCode("abcd efgh jkmo pqrs"), "ABCDEFGHJKM0PQRS");
  EXPECT_EQ(account::NormalTransferCode("il11-0000-0000-0000"), "1111000000000000");
  EXPECT_EQ(account::NormalTransferCode("ABCD-EFGH-JKMN-PQR"), "");  // too short
  EXPECT_EQ(account::NormalTransferCode("ABCD-EFGH-JKMN-PQRU"), ""); // U is not a code character
  EXPECT_NE(account::NewTransferCode(), code);
}

} // namespace pondle::server::testing
