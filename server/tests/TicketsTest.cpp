#include "ServerFixture.h"
#include <set>

namespace pondle::server::testing {

using Tickets = ServerTest;

TEST_P(Tickets, TheServerIssuesTheGameAndTheBoardsTakeWhatTheGameReported) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  Response issued = Call("POST", "/v1/games", "", ann.token);
  ASSERT_EQ(issued.status, 201) << issued.body;
  json ticket = Body(issued);
  EXPECT_EQ(ticket["documents"], verifier.DocumentsHash(documents.All()));
  EXPECT_EQ(ticket["issued"], "2026-12-23T04:26:40.000Z");
  EXPECT_EQ(ticket["ticket"].get<std::string>().size(), 32u);
  // The second ticket does not void the first, which is still used for the ranked run below.
  EXPECT_NE(Body(Call("POST", "/v1/games", "{}", ann.token))["seed"], ticket["seed"]); // drawn anew each time

  // The game ended with 430 after the game-over credit; after its last capture it reported 400, and it set
  // up level 3 before falling back to... nothing: the level board takes the highest level set up.
  json replay = Replay(430, 2, 0);
  replay["reported"] = 400;
  replay["levelSetUp"] = 3;
  replay["ticket"] = ticket["ticket"];
  replay["seed"] = ticket["seed"];
  Response r = Call("POST", "/v1/runs", replay.dump(), ann.token);
  ASSERT_EQ(r.status, 200) << r.body;
  json answer = Body(r);
  EXPECT_EQ(answer["ranked"], true);
  EXPECT_EQ(answer["score"], 430);
  EXPECT_EQ(answer["rankedScore"], 400);
  EXPECT_EQ(answer["rankedLevel"], 3);
  EXPECT_EQ(answer["ranks"]["score"], 1);
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score"))["entries"][0]["score"], 400);
  // Every board names its value "score"; on the level board it holds the level, here the 3 that
  // was set up and not the 2 in the result.
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/level"))["entries"][0]["score"], 3);
  // A missing token is refused with 401. The body may be empty or an object, as above, but an
  // array is a bad request.
  EXPECT_EQ(Call("POST", "/v1/games", "", "").status, 401);
  EXPECT_EQ(Call("POST", "/v1/games", "[]", ann.token).status, 400);
}

// Seeds cannot be shopped for: tickets taken and never played count against the player for a day, and a
// ticket ranks only for two days after its issue.
TEST_P(Tickets, TicketsTakenAndNeverPlayedStopRankingAndTicketsRunOutInTwoDays) {
  settings.tickets_unused_kept = 10;
  settings.tickets_unused_per_day = 3;
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann");
  for (int seed = 1; seed <= 3; ++seed) EXPECT_EQ(Body(Call("POST", "/v1/games", "", ann.token))["ranked"], true);
  Response fourth = Call("POST", "/v1/games", "", ann.token); // three lie unused
  EXPECT_EQ(Body(fourth)["ranked"], false);
  json shopped = Replay(500, 1, 4);
  shopped["ticket"] = Body(fourth)["ticket"];
  shopped["seed"] = Body(fourth)["seed"];
  Response r = Call("POST", "/v1/runs", shopped.dump(), ann.token);
  EXPECT_EQ(Body(r)["ranked"], false) << r.body;
  now += 25 * 3600 * 1000; // a day on, the unused ones count no longer
  json fresh = Ticketed(Replay(300, 1, 5), ann);
  json late = Ticketed(Replay(700, 1, 6), ann);
  r = Call("POST", "/v1/runs", fresh.dump(), ann.token);
  EXPECT_EQ(Body(r)["ranked"], true) << r.body;
  now += 49 * 3600 * 1000; // `late` was issued more than two days ago
  r = Call("POST", "/v1/runs", late.dump(), ann.token);
  EXPECT_EQ(Body(r)["ranked"], false) << r.body;
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score", "", ann.token))["me"]["score"], 300);
}

// A gift's steps rank only as the server granted them: with a ticket, at most once per four hours of the
// player's own, its size drawn by the server. Any other gift budget plays and is kept, unranked.
TEST_P(Tickets, GiftsRankOnlyAsTheServerGrantedThemWithATicket) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  json config = json::parse(documents.All().at("config"));
  const int initial = config["initial_step"].get<int>();
  std::set<int> sizes;
  for (const json& size : config["gift"]) sizes.insert(size.get<int>());
  const json asked{{"gift", true}};
  json granted = Body(Call("POST", "/v1/games", asked.dump(), ann.token));
  ASSERT_TRUE(sizes.count(granted.value("gift", 0))) << granted.dump();
  json early = Body(Call("POST", "/v1/games", asked.dump(), ann.token));
  EXPECT_EQ(early["gift"], 0) << "a second gift within four hours";
  json plain = Body(Call("POST", "/v1/games", "", ann.token));
  EXPECT_FALSE(plain.contains("gift"));
  auto withBudget = [&](const json& ticket, int score, int budget) {
    json replay = Replay(score, 1, 1);
    replay["ticket"] = ticket["ticket"];
    replay["seed"] = ticket["seed"];
    replay["budget"] = budget;
    Response r = Call("POST", "/v1/runs", replay.dump(), ann.token);
    EXPECT_EQ(r.status, 200) << r.body;
    return Body(r)["ranked"];
  };
  const int biggest = *sizes.rbegin();
  EXPECT_EQ(withBudget(granted, 100, initial + granted["gift"].get<int>()), true);
  EXPECT_EQ(withBudget(early, 900, initial + biggest), false);
  EXPECT_EQ(withBudget(plain, 800, initial + biggest), false); // a gift claimed offline, or forged
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score", "", ann.token))["me"]["score"], 100);
  now += 4 * 3600 * 1000 + 1000;
  EXPECT_GT(Body(Call("POST", "/v1/games", asked.dump(), ann.token))["gift"], 0);
  EXPECT_EQ(Call("POST", "/v1/games", json{{"gift", true}, {"daily", "2026-12-23"}}.dump(), ann.token).status, 400);
  EXPECT_EQ(Call("POST", "/v1/games", json{{"gift", 30}}.dump(), ann.token).status, 400);
}

TEST_P(Tickets, ARunRanksOnlyFromAFreshTicketOfItsOwnPlayer) {
  settings.tickets_unused_kept = 2;
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  json voided = Ticketed(Replay(100, 1, 1), ann);
  json ranked = Ticketed(Replay(200, 1, 2), ann);
  json old = Ticketed(Replay(300, 1, 3), ann); // a third unused ticket voids the first
  json untimed = Replay(400, 1, 4);
  struct Case {
    const char* what;
    const json& replay;
    const Player& who;
    int status;
    bool ranked;
  };
  auto check = [&](const Case& c) {
    Response r = Call("POST", "/v1/runs", c.replay.dump(), c.who.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (r.status == 200) {
      EXPECT_EQ(Body(r)["ranked"], c.ranked) << c.what << ": " << r.body;
      EXPECT_EQ(Body(r).contains("why"), !c.ranked) << r.body;
    }
  };
  const Case before[] = {
      {"a voided ticket", voided, ann, 200, false},
      {"a fresh ticket", ranked, ann, 200, true},
      {"no ticket", untimed, ann, 200, false},
  };
  for (const Case& c : before) check(c);
  now += 8 * 24 * 3600 * 1000LL; // a week and a day later: `old`'s ticket has run out
  json fresh = Ticketed(Replay(150, 1, 5), ann);
  const Case after[] = {
      {"an old ticket", old, ann, 200, false},
      {"another's ticket", fresh, bo, 403, false},
      {"its own fresh ticket", fresh, ann, 200, true},
      {"the same again: its answer again", fresh, ann, 200, true},
  };
  for (const Case& c : after) check(c);
  json board = Body(Call("GET", "/v1/leaderboards/score", "", ann.token));
  ASSERT_EQ(board["entries"].size(), 1u);
  EXPECT_EQ(board["entries"][0]["score"], 200);
}

TEST_P(Tickets, ARunCountsOnTheDayItsTicketWasIssued) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  json replay = Ticketed(Replay(500, 2, 1), ann); // taken on the 23rd, played offline, sent on the 24th
  now += 24 * 3600 * 1000;
  Response r = Call("POST", "/v1/runs", replay.dump(), ann.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["day"], "2026-12-23");
  // The day board without a date is that of the 24th, so a run counted on the 23rd is missing
  // there but present on the board for all time.
  EXPECT_TRUE(Body(Call("GET", "/v1/leaderboards/score?period=day"))["entries"].empty());
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score"))["entries"].size(), 1u);
}

TEST_P(Tickets, TheDailyGameRanksEachPlayersFirstAttemptUntilItsBoardCloses) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  Player cy = SignIn("device-cy-01234567", "Cy");
  json daily = Body(Call("GET", "/v1/daily"));
  EXPECT_EQ(daily["day"], "2026-12-23");
  EXPECT_EQ(daily["closes"], "2026-12-25T00:00:00.000Z"); // a day after the day ends
  EXPECT_FALSE(daily.contains("seed")); // it comes with the player's ticket only: nobody rehearses the day
  const json today{{"daily", "2026-12-23"}};
  EXPECT_EQ(Call("POST", "/v1/games", json{{"daily", "2026-12-24"}}.dump(), ann.token).status, 400);

  json first = Ticketed(Replay(300, 2, 1), ann, today);
  json late = Ticketed(Replay(200, 1, 3), bo, today);
  EXPECT_EQ(first["seed"], late["seed"]);
  // The day's game starts with the starting steps: a gift's budget is refused, on the ranked ticket too.
  json gifted = first;
  json config = json::parse(documents.All().at("config"));
  gifted["budget"] = config["initial_step"].get<int>() + config["gift"][0].get<int>();
  Response refused = Call("POST", "/v1/runs", gifted.dump(), ann.token);
  EXPECT_EQ(refused.status, 422) << refused.body;
  json cysTicket = Body(Call("POST", "/v1/games", today.dump(), cy.token));
  EXPECT_EQ(cysTicket["ranked"], true);
  json tooLate = Replay(800, 3, 4);
  tooLate["ticket"] = cysTicket["ticket"];
  tooLate["seed"] = cysTicket["seed"];

  Response r = Call("POST", "/v1/runs", first.dump(), ann.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["daily"], (json{{"day", "2026-12-23"}, {"rank", 1}}));
  json practice = Ticketed(Replay(900, 4, 2), ann, today); // the ranked attempt has its run: practice now
  EXPECT_EQ(practice["seed"], first["seed"]);
  r = Call("POST", "/v1/runs", practice.dump(), ann.token);
  EXPECT_EQ(Body(r)["ranked"], false) << r.body;
  now += 30 * 3600 * 1000; // the next day: Bo's game still counts
  EXPECT_EQ(Body(Call("POST", "/v1/runs", late.dump(), bo.token))["ranked"], true);
  now += 24 * 3600 * 1000; // the board has closed
  r = Call("POST", "/v1/runs", tooLate.dump(), cy.token);
  EXPECT_EQ(Body(r)["ranked"], false) << r.body;

  json board = Body(Call("GET", "/v1/leaderboards/daily?day=2026-12-23", "", bo.token));
  ASSERT_EQ(board["entries"].size(), 2u);
  EXPECT_EQ(board["entries"][0]["name"], "Ann");
  EXPECT_EQ(board["entries"][0]["score"], 300);
  EXPECT_EQ(board["me"]["rank"], 2);
  EXPECT_EQ(board["closes"], "2026-12-25T00:00:00.000Z");
  // The daily game has its own board: the score board holds none of these.
  EXPECT_TRUE(Body(Call("GET", "/v1/leaderboards/score"))["entries"].empty());
  EXPECT_TRUE(Body(Call("GET", "/v1/leaderboards/daily"))["entries"].empty()); // today's, two days on
  // The boards recomputed from the runs are the same: the practice and late games rank nowhere again.
  storage->RecomputeBests();
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/daily?day=2026-12-23", "", bo.token)), board);
  EXPECT_TRUE(Body(Call("GET", "/v1/leaderboards/score"))["entries"].empty());
}

TEST_P(Tickets, TheDaysRankedAttemptStaysThePlayersOnEveryDeviceUntilARunOfItArrives) {
  settings.tickets_unused_kept = 1;
  Start();
  Player ann = SignIn("device-ann-0123456", "Ann");
  const std::string today = json{{"daily", "2026-12-23"}}.dump();
  json ranked = Body(Call("POST", "/v1/games", today, ann.token));
  ASSERT_EQ(ranked["ranked"], true);
  now += 3600 * 1000; // asked again an hour later, as a launch that lost its kept game does
  EXPECT_EQ(Body(Call("POST", "/v1/games", today, ann.token)), ranked);
  // A new phone signed in with a transfer code gets the same attempt, issued when it was.
  std::string code = Body(Call("POST", "/v1/players/me/transfer", "", ann.token))["code"];
  json moved = Body(Call("POST", "/v1/players/claim", json{{"code", code}, {"device", Key("new-phone")}}.dump()));
  ASSERT_EQ(moved["player"], ann.id);
  Player phone{ann.id, moved["token"].get<std::string>()};
  EXPECT_EQ(Body(Call("POST", "/v1/games", today, phone.token)), ranked);
  // Unused tickets asked for meanwhile never void it.
  for (int i = 0; i < 3; ++i) Call("POST", "/v1/games", "", phone.token);

  json game = Replay(300, 2, 1);
  game["ticket"] = ranked["ticket"];
  game["seed"] = ranked["seed"];
  Response r = Call("POST", "/v1/runs", game.dump(), phone.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["daily"]["rank"], 1);
  json practice = Body(Call("POST", "/v1/games", today, ann.token));
  EXPECT_EQ(practice["ranked"], false);
  EXPECT_NE(practice["ticket"], ranked["ticket"]);
}

TEST_P(Tickets, TheSameGameIsItsFirstSendersWhateverTicketItCarries) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  Player cy = SignIn("device-cy-01234567", "Cy");
  const json today{{"daily", "2026-12-23"}};
  json anns = Ticketed(Replay(700, 3, 1), ann, today);
  ASSERT_EQ(Call("POST", "/v1/runs", anns.dump(), ann.token).status, 200);
  // Each other player's own ranked ticket of the day carries the same seed: the same inputs under it are
  // still Ann's game. A copy with another player's ticket, and one with none, are the same game too.
  auto relabelled = [&](const Player& who) {
    json ticket = Body(Call("POST", "/v1/games", today.dump(), who.token));
    json copy = anns;
    copy["ticket"] = ticket["ticket"];
    return copy;
  };
  json unticketed = anns;
  unticketed.erase("ticket");
  struct Case {
    const char* what;
    json replay;
    const Player& who;
    int status;
    bool read; // the replay had to be read to know it: its text was never accepted
  };
  const Case cases[] = {
      {"Bo's ticket on Ann's game", relabelled(bo), bo, 403, true},
      {"Cy's ticket on Ann's game", relabelled(cy), cy, 403, true},
      {"Ann's game without its ticket", unticketed, bo, 403, true},
      {"Ann's very text, from Bo", anns, bo, 403, false},
      {"Ann's very text again: its answer again", anns, ann, 200, false},
  };
  for (const Case& c : cases) {
    int reads = verifier.reads;
    Response r = Call("POST", "/v1/runs", c.replay.dump(), c.who.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_EQ(verifier.reads > reads, c.read) << c.what;
  }
  // Their own games of the day still rank: the copies used none of their tickets.
  for (const Player* who : {&bo, &cy}) {
    json own = Replay(100 + int(who->id), 1, int(who->id) + 10);
    json ticket = Body(Call("POST", "/v1/games", today.dump(), who->token));
    EXPECT_EQ(ticket["ranked"], true);
    own["ticket"] = ticket["ticket"];
    own["seed"] = ticket["seed"];
    Response r = Call("POST", "/v1/runs", own.dump(), who->token);
    ASSERT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(Body(r)["ranked"], true) << r.body;
  }
  json daily = Body(Call("GET", "/v1/leaderboards/daily"));
  ASSERT_EQ(daily["entries"].size(), 3u);
  EXPECT_EQ(daily["entries"][0]["score"], 700);
  EXPECT_EQ(daily["entries"][0]["player"], ann.id);
}

TEST_P(Tickets, ARevivedGameTakesOverTheRunItsGameOverSentAndIsRankedOnce) {
  Player ann = SignIn("device-ann-0123456", "Ann"), bo = SignIn("device-bo-01234567", "Bo");
  // Sent at the game-over board: 300 points at tick 600.
  json over = Ticketed(Replay(300, 2, 1), ann);
  ASSERT_EQ(Call("POST", "/v1/runs", over.dump(), ann.token).status, 200);
  auto longer = [&](const json& from, int score, json inputs, int ticks) {
    json replay = from;
    replay["inputs"] = std::move(inputs);
    replay["ticks"] = ticks;
    replay["result"]["score"] = score;
    replay["result"]["ticks"] = ticks;
    return replay;
  };
  json revived = longer(over, 520, {1, 7}, 1500); // the same game, revived and played on
  struct Case {
    const char* what;
    json replay;
    const Player& who;
    int status;
  };
  const Case cases[] = {
      {"another player's copy", revived, bo, 403},
      {"not the same game", longer(over, 900, {2, 7}, 1500), ann, 409},
      {"no longer", longer(over, 900, {1, 7}, 600), ann, 409},
      {"the revived game", revived, ann, 200},
      {"the revived game again: its answer again", revived, ann, 200},
      {"the first game played on otherwise", longer(over, 800, {1, 8}, 1600), ann, 409},
  };
  for (const Case& c : cases) {
    Response r = Call("POST", "/v1/runs", c.replay.dump(), c.who.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    if (r.status == 200) {
      EXPECT_EQ(Body(r)["ranks"]["score"], 1) << r.body;
    }
  }
  // The revived game ranks once, in place of the first; it can be played on again (a second revive).
  json board = Body(Call("GET", "/v1/leaderboards/score", "", ann.token));
  ASSERT_EQ(board["entries"].size(), 1u);
  EXPECT_EQ(board["entries"][0]["score"], 520);
  storage->RecomputeBests();
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score", "", ann.token))["entries"][0]["score"], 520);
  EXPECT_EQ(Call("POST", "/v1/runs", longer(revived, 610, {1, 7, 9}, 2000).dump(), ann.token).status, 200);
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score"))["entries"][0]["score"], 610);

  // The day's ranked attempt, revived, stays on the daily board alone.
  json daily = Ticketed(Replay(100, 1, 5), bo, json{{"daily", "2026-12-23"}});
  ASSERT_EQ(Call("POST", "/v1/runs", daily.dump(), bo.token).status, 200);
  Response r = Call("POST", "/v1/runs", longer(daily, 150, {5, 6}, 900).dump(), bo.token);
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(Body(r)["daily"]["rank"], 1);
  json dailyBoard = Body(Call("GET", "/v1/leaderboards/daily?day=2026-12-23"));
  ASSERT_EQ(dailyBoard["entries"].size(), 1u);
  EXPECT_EQ(dailyBoard["entries"][0]["score"], 150);
  EXPECT_EQ(Body(Call("GET", "/v1/leaderboards/score"))["entries"].size(), 1u);
}

TEST_P(Tickets, APlayerSendingRefusedReplaysIsSlowedThenStopped) {
  Player ann = SignIn("device-ann-0123456", "Ann");
  // The number goes into both score and seed, so each n gives a different replay and the same n
  // gives the same one again.
  auto forged = [this](int n) {
    json replay = Replay(n, 1, n);
    replay["fails"] = "checkpoint at tick 60 differs";
    return replay.dump();
  };
  for (int n = 1; n <= 2; ++n) EXPECT_EQ(Call("POST", "/v1/runs", forged(n), ann.token).status, 422);
  int played = verifier.played;
  EXPECT_EQ(Call("POST", "/v1/runs", forged(1), ann.token).status, 422); // known: refused unplayed
  EXPECT_EQ(verifier.played, played);
  EXPECT_EQ(Call("POST", "/v1/runs", forged(3), ann.token).status, 422);
  played = verifier.played;
  Response slowed = Call("POST", "/v1/runs", forged(4), ann.token);
  EXPECT_EQ(slowed.status, 429) << slowed.body; // three refusals: the next waits 9 s
  EXPECT_EQ(slowed.headers.at(0), (std::pair<std::string, std::string>{"Retry-After", "9"}));
  EXPECT_EQ(verifier.played, played);
  // Before try n there have been n - 1 refusals, and the clock moves on n * n seconds: 16 s before
  // the fourth, 64 s before the eighth. Each wait has to be long enough for the replay to be
  // judged again. The repeat of replay 1 above did not add to the count.
  for (int n = 4; n <= 8; ++n) {
    now += n * n * 1000;
    EXPECT_EQ(Call("POST", "/v1/runs", forged(n), ann.token).status, 422) << n;
  }
  now += 100 * 1000;
  // Tickets are still issued to a stopped player; only sending runs is held back. The 429 does not
  // use up the run, as the same body is accepted once the window has passed.
  json honest = Ticketed(Replay(500, 2, 99), ann);
  EXPECT_EQ(Call("POST", "/v1/runs", honest.dump(), ann.token).status, 429); // eight: stopped for the window
  now += settings.refusal_window_seconds * 1000;
  EXPECT_EQ(Call("POST", "/v1/runs", honest.dump(), ann.token).status, 200);
}

INSTANTIATE_TEST_SUITE_P(Engines, Tickets, ::testing::Values("sqlite", "postgresql"), EngineName);

} // namespace pondle::server::testing
