#include "online/ServerGameServices.h"
#include "online/ClientEntries.h"
#include "online/UtcTime.h"
#include "text/Base64.h"
#include "text/Json.h"
#include <algorithm>

namespace pondle::online {

using nlohmann::json;
using Request = HttpTransport::Request;

namespace {

// store keys
const char* const DeviceKeyName = "device"; // the random device key the player is found by
const char* const PlayerKey = "player";     // {"id", "name"} once the server has answered a sign-in
const char* const SavesKey = "saves";       // {name: {"version", "bytes", "playedMs"}}: the server's, as last seen
const char* const OutboxSavesKey = "outbox.saves"; // {name: {"base", "bytes", "playedMs"}}: commits to send
const char* const OutboxRunsKey = "outbox.runs";   // [replay text, ...]: finished games to send, oldest first
const char* const ReportsKey = "reports";          // {leaderboard id: [{"score", "time"}]}: this device's reports
const char* const UnfinishedKey = "unfinished";    // the game in progress, as it stood when last kept
const char* const CutShortKey = "cutshort";        // a game an earlier launch left unfinished
const char* const LastRunKey = "lastrun";          // the server's answer to the last run it ranked
const char* const DailyKey = "daily";              // the day's daily game kept on the device
constexpr std::int64_t LargestGift = 1'000'000;    // steps, as the saved record reads them
const char* const GiftKey = "gift";       // {"ticket", "seed", "documents", "gift"}: the gift granted and its game
const char* const TicketsKey = "tickets"; // [{"ticket", "seed", "documents", "issued", "received"}]: oldest first

constexpr std::size_t DeviceKeyLength = 32; // 6 bits a character: 192 random bits

// Percent-encodes a path segment: only unreserved characters pass as they are.
std::string PathSegment(const std::string& text) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    // The loop reads bytes as unsigned so that the shift and the mask below stay within 0 to 15
    // for bytes above 127 too. "a b/c" becomes "a%20b%2Fc"; the slash has to be encoded or it
    // would start a new path segment.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += Hex[c >> 4];
      out += Hex[c & 15];
    }
  }
  return out;
}

bool GotAnswer(int status) { return status != 0; }
// Worth asking again later: no answer, too many requests, the server busy or failing.
bool Transient(int status) { return status == 0 || status == 429 || status >= 500; }

// The fallback covers a value that is no object, a missing member and a number that is not an
// integer, such as 3.0. A failed parse is no object either, so callers can pass a parsed body
// straight in without checking it first.
std::int64_t IntOr(const json& object, const char* member, std::int64_t fallback) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_number_integer()) return fallback;
  return object[member].get<std::int64_t>();
}

// Works as IntOr does, for strings: whatever is missing or of another type reads as the fallback,
// which is empty unless given.
std::string TextOr(const json& object, const char* member, std::string fallback = {}) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_string()) return fallback;
  return object[member].get<std::string>();
}

bool FlagOr(const json& object, const char* member, bool fallback) {
  if (!object.is_object() || !object.contains(member) || !object[member].is_boolean()) return fallback;
  return object[member].get<bool>();
}

// The server's Retry-After as pumps to wait at least (about 60 a second), whatever the transport handed on.
int RetryPumps(const HttpTransport::Response& response) { return std::clamp(response.retryAfterSeconds, 0, 3600) * 60; }

// "2024-01-01T09:30:00Z" as a row shows it: the date, or for today's board the time of day.
std::string WhenText(const std::string& iso, bool today) {
  // Sixteen characters are needed for the substr at 11 to hold a full "09:30". A text of another
  // shape gives an empty string, which a row may show.
  if (iso.size() < 16 || iso[4] != '-' || iso[10] != 'T') return {};
  return today ? iso.substr(11, 5) : iso.substr(0, 10);
}

// Printable ASCII of `text` up to `bytes`, cut at a word: a reason from the server shown as it is.
std::string PlainShort(const std::string& text, std::size_t bytes) {
  std::string plain;
  for (char c : text)
    if (c >= ' ' && c <= '~') plain += c;
  if (plain.size() <= bytes) return plain;
  // The search starts at index `bytes` itself, so a word ending exactly at the limit stays whole.
  // With a limit of 40, a last space at 35 cuts there, but one at 10 would lose too much, so the
  // text is cut at 40 instead.
  std::size_t cut = plain.rfind(' ', bytes);
  return plain.substr(0, cut == std::string::npos || cut < bytes / 2 ? bytes : cut);
}

} // namespace

std::string ServerGameServices::ShortWhy(const std::string& why) {
  // The server's reasons, as the player reads them under the boards; another reason reads as far as
  // its first clause.
  static const std::pair<const char*, const char*> Known[] = {
      {"a practice game", "why.practice"},
      {"the daily board of", "why.dailyClosed"},
      {"played without a ticket", "why.noTicket"},
      {"its ticket was voided", "why.voided"},
      {"sent more than", "why.late"},
  };
  for (auto [start, shown] : Known)
    if (why.rfind(start, 0) == 0) return shown;
  return PlainShort(why.substr(0, why.find(':')), 40);
}

text::Message ServerGameServices::LastRunNote(const json& answer) {
  if (!answer.is_object() || !answer.contains("ranked") || !answer["ranked"].is_boolean()) return {};
  if (!answer["ranked"].get<bool>()) {
    std::string why = ShortWhy(TextOr(answer, "why"));
    if (why.empty()) return {"board.last.notRanked", {}};
    return {"board.last.notRankedWhy", {{"why", why}}};
  }
  std::vector<text::Arg> args{{"score", IntOr(answer, "rankedScore", IntOr(answer, "score", 0))},
                              {"level", IntOr(answer, "rankedLevel", IntOr(answer, "level", 0))}};
  std::int64_t dailyRank = answer.contains("daily") ? IntOr(answer["daily"], "rank", 0) : 0;
  if (dailyRank <= 0) return {"board.last.ranked", args};
  args.push_back({"rank", dailyRank});
  return {"board.last.rankedDaily", args};
}

ServerGameServices::ServerGameServices(std::unique_ptr<HttpTransport> transport, std::unique_ptr<KeyValueStore> store,
                                       platform::MainThreadQueue& mainThread, platform::Clock& clock,
                                       platform::Log& log, std::function<std::uint32_t()> entropy)
    : transport_(std::move(transport)), store_(std::move(store)), mainThread_(mainThread), clock_(clock), log_(log),
      entropy_(std::move(entropy)) {
  // A game still kept as unfinished was cut short (the app was closed while playing): it waits for the
  // decision to send it or drop it, and the next game may be kept as unfinished meanwhile.
  if (auto unfinished = store_->Get(UnfinishedKey)) {
    // one from an even earlier launch that was never decided goes out as it stands
    if (auto older = store_->Get(CutShortKey); older && *older != *unfinished) EnqueueRun(*older);
    // The old copy goes only after the new one is stored, so a failed write leaves the game to be
    // found at the next launch. If only the removal was lost last time, both keys hold the same
    // text, and the comparison above keeps that game from being queued as a second one.
    if (store_->Set(CutShortKey, *unfinished)) store_->Remove(UnfinishedKey);
  }
}

ServerGameServices::~ServerGameServices() = default;

void ServerGameServices::Post(std::function<void()> work, int pumps) {
  // The task holds a weak reference because it may run after this object is gone. With pumps = 3
  // it posts itself again with 2 and then with 1, and does the work on its third turn; RetryLater
  // uses this as its timer. The lambda is mutable so that `work` can be moved along from turn to
  // turn.
  std::weak_ptr<int> alive = alive_;
  mainThread_.Post([this, alive, pumps, work = std::move(work)]() mutable {
    if (alive.expired()) return;
    if (pumps > 1)
      Post(std::move(work), pumps - 1);
    else
      work();
  });
}

json ServerGameServices::Load(const std::string& key, json fallback) {
  auto text = store_->Get(key);
  if (!text) return fallback;
  json value = text::ParseJson(*text);
  EntryCheck check;
  if (value.is_discarded())
    check = {"not JSON", true};
  else if (value.type() != fallback.type())
    check = {fallback.is_array() ? "not a JSON list" : "not a JSON object", true};
  else
    check = CheckClientEntry(key, value);
  if (check.problem.empty()) return value;
  if (check.nothingReads) value = fallback;
  SetAside(key, *text, check, value);
  return value;
}

void ServerGameServices::SetAside(const std::string& key, const std::string& text, const EntryCheck& check,
                                  const json& repaired) {
  // The text as it was stays on the device for a person to look at; what still reads replaces it, so the
  // next look finds a sound entry. Said once a session, however often the entry is read.
  std::string aside = key + ".unreadable";
  if (store_->Get(aside) && store_->Get(aside) != text) aside += "." + std::to_string(clock_.NowTicks());
  bool keptAside = store_->Set(aside, text);
  bool replaced = keptAside && (check.nothingReads ? (store_->Remove(key), true) : store_->Set(key, repaired.dump()));
  if (reportedDamage_[key] == text) return;
  reportedDamage_[key] = text;
  log_.Error("game services: the stored entry " + store_->Where(key) + " is unreadable (" + check.problem + "); " +
             (keptAside ? "kept it under " + store_->Where(aside) +
                              (check.nothingReads ? " and starting it afresh" : " and going on with what reads")
                        : std::string("the store refused to keep a copy, so it is read this way every time")) +
             (replaced || !keptAside ? "" : ", though the store refused the mended entry"));
}

void ServerGameServices::Keep(const std::string& key, const json& value) {
  // The replace handler puts a substitute character where text is not valid UTF-8; the default
  // handler would throw. A failed write is only logged here, so code that has to act on the
  // failure calls store_->Set itself.
  if (!store_->Set(key, value.dump(-1, ' ', false, json::error_handler_t::replace)))
    log_.Error("game services: cannot keep " + key + " on this device (storage full or read-only)");
}

std::string ServerGameServices::DeviceKey() {
  auto kept = store_->Get(DeviceKeyName);
  if (kept && IsDeviceKey(*kept)) return *kept;
  if (kept)
    log_.Error("game services: the stored device key " + store_->Where(DeviceKeyName) +
               " is unreadable (not 16 to 128 letters, digits, - or _); this device gets a new key and signs in as a "
               "new player: the player it was comes back only through a transfer code from another device");
  static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string key;
  std::uint32_t bits = 0;
  int left = 0;
  while (key.size() < DeviceKeyLength) {
    if (left < 6) {
      bits = entropy_();
      left = 32;
    }
    key += Alphabet[bits & 63];
    bits >>= 6;
    left -= 6;
  }
  if (!store_->Set(DeviceKeyName, key)) log_.Error("game services: cannot keep the device key on this device");
  return key;
}

// The ids of the two rankings map to the server's short board names; another id passes through
// unchanged.
std::string ServerGameServices::BoardFor(const std::string& leaderboardId) {
  if (leaderboardId == "score_ranking") return "score";
  if (leaderboardId == "level_ranking") return "level";
  return leaderboardId;
}

std::string ServerGameServices::ErrorOf(const Response& response) const {
  json body = text::ParseJson(response.body);
  std::string error = TextOr(body, "error");
  if (error.size() > 200) error.resize(200);
  return "status " + std::to_string(response.status) + (error.empty() ? std::string() : ": " + error);
}

// requests

void ServerGameServices::Call(Request request, std::function<void(const Response&)> done) {
  // The token is set here and replaces whatever the caller put in the request, which is why
  // callers leave that member empty.
  request.token = token_;
  std::weak_ptr<int> alive = alive_;
  transport_->Send(std::move(request), [this, alive, done = std::move(done)](Response response) {
    if (alive.expired()) return;
    reachable_ = GotAnswer(response.status);
    // The token is dropped before `done` runs. A handler that calls Flush after a 401 thus finds
    // no token and signs in, where it would otherwise repeat the refused request with the same
    // one.
    if (response.status == 401) token_.clear(); // the next request signs in again
    if (done) done(response);
  });
}

void ServerGameServices::Register(std::function<void(SignIn)> done) {
  // One sign-in at a time: whoever asks while one is under way hears its outcome.
  registering_.push_back(std::move(done));
  if (registering_.size() > 1) return;
  json body = text::Object({{"device", DeviceKey()}});
  Call({"POST", "/v1/players", body.dump(-1, ' ', false, json::error_handler_t::replace), {}},
       [this](const Response& response) {
         SignIn outcome = SignIn::NoAnswer;
         if (response.status == 200 || response.status == 201) {
           json reply = text::ParseJson(response.body);
           std::string token = TextOr(reply, "token");
           if (!token.empty()) {
             token_ = token;
             refusedTokens_ = 0;
             json player =
                 text::Object({{"id", reply.is_object() && reply.contains("player") ? reply["player"] : json(nullptr)},
                               {"name", TextOr(reply, "name")}});
             if (Load(PlayerKey, json::object()) != player) Keep(PlayerKey, player);
             outcome = SignIn::Done;
           } else {
             log_.Error("game services: the server's sign-in answer holds no token");
           }
         } else if (!Transient(response.status)) {
           log_.Error("game services: the server refused the sign-in, " + ErrorOf(response));
           outcome = SignIn::Refused;
         }
         auto waiting = std::move(registering_);
         registering_.clear();
         for (auto& then : waiting)
           if (then) then(outcome);
       });
}

// `then` runs whether or not the sign-in worked, so callers that need a token must test token_
// first. With a token at hand it runs inside this call; otherwise it waits for the answer.
void ServerGameServices::WithToken(std::function<void()> then) {
  if (!token_.empty()) {
    then();
    return;
  }
  Register([then = std::move(then)](SignIn) { then(); });
}

void ServerGameServices::Authenticate(std::function<void(bool ok)> done) {
  Register([this, done = std::move(done)](SignIn outcome) {
    // A refusal reports false and starts nothing: the outbox stays unsent, and no tickets or daily
    // game are fetched.
    if (outcome == SignIn::Refused) {
      if (done) done(false);
      return;
    }
    // Without an answer the player plays on signed in on this device; the outbox goes out later.
    if (outcome == SignIn::NoAnswer)
      log_.Info("game services: no answer from " + transport_->BaseUrl() + "; playing offline");
    // signedIn_ has to be set first, since Flush and RefreshDaily return at once without it, and
    // so does FetchTickets when called with no callback.
    auto signedIn = [this, done] {
      signedIn_ = true;
      if (done) done(true);
      Flush();
      FetchTickets();
      RefreshDaily();
    };
    // A device holding no issued game gets one before the sign-in completes, so that the game started
    // right after it (a first launch, a store cleared) ranks too.
    if (outcome == SignIn::Done && Load(TicketsKey, json::array()).empty() && !fetchingTicket_) {
      // FetchTickets calls back on failure as well, so a server that issues no game delays the
      // sign-in but does not block it.
      FetchTickets(signedIn);
    } else {
      signedIn();
    }
  });
}

// moving to another phone

void ServerGameServices::RequestTransferCode(
    std::function<void(std::string code, std::string expires, std::string error)> done) {
  WithToken([this, done = std::move(done)] {
    if (token_.empty()) {
      if (done) done({}, {}, NoServer);
      return;
    }
    Call({"POST", "/v1/players/me/transfer", {}, {}}, [this, done](const Response& r) {
      json reply = r.status == 201 ? text::ParseJson(r.body) : json();
      std::string code = TextOr(reply, "code").substr(0, 40), expires = TextOr(reply, "expires").substr(0, 40);
      if (!done) return;
      if (!code.empty())
        done(code, expires, {});
      else
        done({}, {}, r.status == 429 ? TooManyTries : GotAnswer(r.status) ? ErrorOf(r) : NoServer);
    });
  });
}

// Reads the name kept from the last server answer, so it works offline; it is empty until such an
// answer has been stored.
std::string ServerGameServices::PlayerName() { return TextOr(Load(PlayerKey, json::object()), "name"); }

void ServerGameServices::ClaimTransferCode(const std::string& code, std::function<void(std::string error)> done) {
  json body = text::Object({{"code", code}, {"device", DeviceKey()}});
  Call({"POST", "/v1/players/claim", body.dump(-1, ' ', false, json::error_handler_t::replace), {}},
       [this, done](const Response& r) {
         json reply = r.status == 200 ? text::ParseJson(r.body) : json();
         std::string token = TextOr(reply, "token");
         if (token.empty()) {
           std::string error = r.status == 404       ? UnknownCode
                               : r.status == 429     ? TooManyTries
                               : GotAnswer(r.status) ? ErrorOf(r)
                                                     : NoServer;
           log_.Error("game services: the transfer code was not taken, " + error);
           if (done) done(error);
           return;
         }
         // What waited here belongs to the player this device leaves: sent now it would land on the other.
         std::size_t dropped = Load(OutboxSavesKey, json::object()).size() + Load(OutboxRunsKey, json::array()).size();
         if (dropped > 0)
           log_.Error("game services: " + std::to_string(dropped) +
                      " saves and games still to be sent for the player this device leaves are dropped");
         for (const char* key : {OutboxSavesKey, OutboxRunsKey, SavesKey, TicketsKey, ReportsKey, LastRunKey,
                                 UnfinishedKey, CutShortKey, DailyKey, GiftKey})
           store_->Remove(key);
         // A saved game opened before holds the left player's record: no commit may go out through it.
         opened_.clear();
         freshTicket_.reset();
         grantedGift_.reset();
         AnswerFreshGame(false);
         token_ = token;
         refusedTokens_ = 0;
         signedIn_ = true;
         Keep(PlayerKey,
              {{"id", reply.contains("player") ? reply["player"] : json(nullptr)}, {"name", TextOr(reply, "name")}});
         log_.Info("game services: this device now signs in as " + TextOr(reply, "name"));
         FetchTickets();
         RefreshDaily(); // the day's game of the player this device now is
         if (done) done({});
       });
}

void ServerGameServices::ChooseName(const std::string& name,
                                    std::function<void(std::string stored, std::string error)> done) {
  WithToken([this, name, done = std::move(done)] {
    if (token_.empty()) {
      if (done) done({}, NoServer);
      return;
    }
    json body = text::Object({{"name", name}});
    Call({"PUT", "/v1/players/me", body.dump(-1, ' ', false, json::error_handler_t::replace), {}},
         [this, done](const Response& r) {
           json reply = text::ParseJson(r.body);
           std::string stored = r.status == 200 ? TextOr(reply, "name") : std::string();
           if (!stored.empty()) {
             json player = Load(PlayerKey, json::object());
             player["name"] = stored;
             Keep(PlayerKey, player);
             if (done) done(stored, {});
             return;
           }
           std::string error = r.status == 429 ? TooManyTries : TextOr(reply, "error").substr(0, 200);
           if (error.empty()) error = GotAnswer(r.status) ? ErrorOf(r) : NoServer;
           if (done) done({}, error);
         });
  });
}

void ServerGameServices::TakeDailyGame(std::function<void(DailyGame daily, std::string error)> done) {
  // Accepts whatever day the server names, so each call that gets that far asks for a new ticket.
  AskDaily([](const std::string&) { return true; }, std::move(done));
}

void ServerGameServices::AskDaily(std::function<bool(const std::string& day)> wanted,
                                  std::function<void(DailyGame daily, std::string error)> done) {
  WithToken([this, wanted = std::move(wanted), done = std::move(done)] {
    if (token_.empty()) {
      if (done) done({}, NoServer);
      return;
    }
    Call({"GET", "/v1/daily", {}, {}}, [this, wanted, done](const Response& r) {
      std::string day = r.status == 200 ? TextOr(text::ParseJson(r.body), "day").substr(0, 10) : "";
      if (day.empty()) {
        if (done) done({}, GotAnswer(r.status) ? ErrorOf(r) : NoServer);
        return;
      }
      if (wanted && !wanted(day)) {
        if (done) done({day, {}, {}, false, {}}, {});
        return;
      }
      json body = text::Object({{"daily", day}});
      Call({"POST", "/v1/games", body.dump(), {}}, [this, done, day](const Response& issued) {
        json reply = issued.status == 201 ? text::ParseJson(issued.body) : json();
        std::string ticket = TextOr(reply, "ticket");
        std::int64_t seed = IntOr(reply, "seed", -1);
        if (!IsTicketId(ticket) || seed < 0 || seed > std::int64_t(UINT32_MAX)) {
          if (done) done({}, GotAnswer(issued.status) ? ErrorOf(issued) : NoServer);
          return;
        }
        DailyGame daily{day,
                        TextOr(reply, "closes").substr(0, 40),
                        {ticket, std::uint32_t(seed)},
                        false,
                        TextOr(reply, "documents").substr(0, 128)};
        daily.ranked = reply.contains("ranked") && reply["ranked"].is_boolean() && reply["ranked"].get<bool>();
        if (done) done(daily, {});
      });
    });
  });
}

// the daily game kept on the device

json ServerGameServices::KeptDaily() {
  json daily = Load(DailyKey, json::object());
  if (daily.empty()) return nullptr;
  if (*UtcTicksOf(daily["closes"].get<std::string>()) <= clock_.UtcNowTicks()) { // checked as it was read
    log_.Info("game services: the daily board of " + TextOr(daily, "day") + " has closed; its kept game is dropped");
    store_->Remove(DailyKey);
    return nullptr;
  }
  return daily;
}

void ServerGameServices::KeepDaily(json daily) { Keep(DailyKey, daily); }

platform::GameServices::DailyEntry ServerGameServices::Daily() {
  DailyEntry entry;
  json daily = KeptDaily();
  if (daily.is_null()) {
    entry.state = fetchingDaily_ ? DailyEntry::State::Fetching : DailyEntry::State::None;
    return entry;
  }
  entry.day = TextOr(daily, "day");
  if (!FlagOr(daily, "played", false)) {
    entry.state = DailyEntry::State::Ranked;
    return entry;
  }
  entry.state = DailyEntry::State::Practice;
  entry.waitingToSend = !FlagOr(daily, "sent", false);
  entry.rank = int(std::clamp<std::int64_t>(IntOr(daily, "rank", 0), 0, 1'000'000'000));
  entry.why = ShortWhy(TextOr(daily, "why"));
  return entry;
}

void ServerGameServices::RefreshDaily() {
  if (!signedIn_ || fetchingDaily_) return;
  json kept = KeptDaily();
  std::string today = Leaderboards::DateText(clock_.UtcNowTicks());
  if (kept.is_null() || TextOr(kept, "day") < today) {
    fetchingDaily_ = true;
    std::string keptDay = kept.is_null() ? std::string() : TextOr(kept, "day");
    // Asked only when the server's day is not the one kept: each ticket asked for is one more attempt.
    AskDaily([keptDay](const std::string& day) { return day != keptDay; },
             [this](DailyGame daily, std::string error) {
               fetchingDaily_ = false;
               if (!error.empty()) {
                 log_.Info("game services: no daily game, " + error);
                 return;
               }
               if (daily.game.ticket.empty()) return; // the server's day is the one kept
               // A first ticket that does not rank: the day's ranked attempt was taken before (on another
               // device of the player); this one is practice, and the board knows that attempt's place.
               KeepDaily(text::Object({{"day", daily.day},
                                       {"closes", daily.closes},
                                       {"ticket", daily.game.ticket},
                                       {"seed", daily.game.seed},
                                       {"documents", daily.documents},
                                       {"played", !daily.ranked},
                                       {"sent", !daily.ranked}}));
             });
    return;
  }
  if (FlagOr(kept, "played", false) && !FlagOr(kept, "sent", false)) {
    ReclaimUnplayedDaily(kept);
    return;
  }
  if (!FlagOr(kept, "played", false) || !FlagOr(kept, "sent", false) || askedDailyRank_) return;
  askedDailyRank_ = true;
  std::string day = TextOr(kept, "day");
  WithToken([this, day] {
    if (token_.empty()) {
      askedDailyRank_ = false;
      return;
    }
    Call({"GET", "/v1/leaderboards/daily?limit=1&day=" + PathSegment(day), {}, {}}, [this, day](const Response& r) {
      askedDailyRank_ = false;
      json reply = r.status == 200 ? text::ParseJson(r.body) : json();
      if (!reply.is_object() || !reply.contains("me")) return;
      json kept = KeptDaily();
      if (kept.is_null() || TextOr(kept, "day") != day) return;
      std::int64_t rank = IntOr(reply["me"], "rank", 0);
      if (rank > 0 && rank != IntOr(kept, "rank", 0)) {
        kept["rank"] = rank;
        KeepDaily(kept);
      }
    });
  });
}

bool ServerGameServices::RunOfTicketKept(const std::string& ticket) {
  auto carries = [&](const std::optional<std::string>& replay) {
    return replay && TextOr(text::ParseJson(*replay), "ticket") == ticket;
  };
  for (const json& waiting : Load(OutboxRunsKey, json::array()))
    if (waiting.is_string() && carries(waiting.get<std::string>())) return true;
  return carries(store_->Get(UnfinishedKey)) || carries(store_->Get(CutShortKey));
}

void ServerGameServices::ReclaimUnplayedDaily(const json& kept) {
  // The day's ranked attempt was started here, but no run of it is on this device (the app died before the
  // game was ever kept) and none is being played now: it is still the player's until a run of it reaches the
  // server, which then gives the same attempt again.
  std::string ticket = TextOr(kept, "ticket"), day = TextOr(kept, "day");
  if (ticket == dailyInPlay_ || RunOfTicketKept(ticket)) return;
  fetchingDaily_ = true;
  AskDaily([day](const std::string& served) { return served == day; },
           [this, ticket](DailyGame daily, std::string error) {
             fetchingDaily_ = false;
             json now = KeptDaily();
             if (!error.empty() || daily.game.ticket.empty() || now.is_null() || TextOr(now, "ticket") != ticket ||
                 !FlagOr(now, "played", false) || FlagOr(now, "sent", false) || ticket == dailyInPlay_)
               return;
             if (daily.ranked && daily.game.ticket == ticket) {
               log_.Info("game services: the day's ranked attempt was never sent; it is still to be played");
               now["played"] = false;
             } else {
               now["sent"] = true; // a run of it reached the server from another device of the player
             }
             KeepDaily(now);
           });
}

void ServerGameServices::StartDaily(const std::string& documents,
                                    std::function<void(std::optional<DailyStart> start, std::string error)> done) {
  json kept = KeptDaily();
  if (!kept.is_null() && !FlagOr(kept, "played", false)) {
    std::string issuedFor = TextOr(kept, "documents");
    if (issuedFor.empty() || issuedFor == documents) {
      // Used up before the game starts, as every ticket: the ranked attempt is never played twice.
      kept["played"] = true;
      kept["sent"] = false;
      dailyInPlay_ = TextOr(kept, "ticket");
      if (store_->Set(DailyKey, kept.dump())) {
        DailyStart start{{TextOr(kept, "ticket"), std::uint32_t(IntOr(kept, "seed", 0))}, true, TextOr(kept, "day")};
        Post([done = std::move(done), start] {
          if (done) done(start, {});
        });
      } else {
        Post([done = std::move(done)] {
          if (done) done(std::nullopt, "this device cannot keep the daily game");
        });
      }
      return;
    }
    log_.Info("game services: the kept daily game is for documents no longer played; it is dropped");
    store_->Remove(DailyKey);
  }
  if (!signedIn_) {
    Post([done = std::move(done)] {
      if (done) done(std::nullopt, "the daily game needs a signed-in player");
    });
    return;
  }
  // Practice (or the day's first attempt when none was kept): a ticket of its own from the server.
  AskDaily({}, [this, documents, done = std::move(done)](DailyGame daily, std::string error) {
    if (!error.empty() || daily.game.ticket.empty()) {
      if (done) done(std::nullopt, error.empty() ? "no daily game" : error);
      return;
    }
    if (!daily.documents.empty() && daily.documents != documents) {
      if (done) done(std::nullopt, "today's game is played on other documents than these");
      return;
    }
    json kept = KeptDaily();
    if (kept.is_null() || TextOr(kept, "day") != daily.day) {
      KeepDaily(text::Object({{"day", daily.day},
                              {"closes", daily.closes},
                              {"ticket", daily.game.ticket},
                              {"seed", daily.game.seed},
                              {"documents", daily.documents},
                              {"played", true},
                              {"sent", !daily.ranked}}));
    }
    if (done) done(DailyStart{daily.game, daily.ranked, daily.day}, {});
  });
}

void ServerGameServices::DailyAnswered(const std::string& replay, const json& answer, const std::string& refused) {
  json kept = Load(DailyKey, json::object());
  if (kept.empty() || !FlagOr(kept, "played", false) || FlagOr(kept, "sent", false)) return;
  json sent = text::ParseJson(replay);
  if (TextOr(sent, "ticket") != TextOr(kept, "ticket")) return;
  kept["sent"] = true;
  if (answer.is_object() && answer.contains("daily") && TextOr(answer["daily"], "day") == TextOr(kept, "day"))
    kept["rank"] = IntOr(answer["daily"], "rank", 0);
  if (answer.is_object() && answer.contains("why")) kept["why"] = TextOr(answer, "why").substr(0, 200);
  if (!refused.empty()) kept["why"] = refused;
  KeepDaily(kept);
}

// issued games

bool ServerGameServices::DueForReplacement(const json& ticket) {
  // Aged on this device's clock from when it came: a clock set wrong then ages every ticket alike, and one just
  // come is never due (one kept by an older client, with no such time, is used rather than replaced).
  std::int64_t received = IntOr(ticket, "received", -1);
  return received >= 0 &&
         clock_.UtcNowTicks() - received > KeptTicketHours * 3600 * std::int64_t(platform::Clock::TicksPerSecond);
}

std::size_t ServerGameServices::FreshKeptTickets(const json& tickets) {
  return std::size_t(
      std::count_if(tickets.begin(), tickets.end(), [&](const json& t) { return !DueForReplacement(t); }));
}

void ServerGameServices::KeepTicket(json ticket) {
  ticket["received"] = clock_.UtcNowTicks();
  json tickets = Load(TicketsKey, json::array());
  tickets.push_back(std::move(ticket));
  while (tickets.size() > KeptTickets) {
    auto due = std::find_if(tickets.begin(), tickets.end(), [&](const json& t) { return DueForReplacement(t); });
    tickets.erase(due != tickets.end() ? due : tickets.begin());
  }
  Keep(TicketsKey, tickets);
}

void ServerGameServices::AnswerFreshGame(bool fresh) {
  if (!freshWanted_) return;
  auto done = std::move(freshWanted_);
  freshWanted_ = nullptr;
  done(fresh);
}

void ServerGameServices::FetchTickets(std::function<void()> answered) {
  // (With `answered`, the sign-in under way waits for it.)
  if (fetchingTicket_ || (!signedIn_ && !answered) ||
      (!freshWanted_ && FreshKeptTickets(Load(TicketsKey, json::array())) >= KeptTickets)) {
    if (answered) answered();
    return;
  }
  fetchingTicket_ = true;
  WithToken([this, answered] {
    if (token_.empty()) { // no sign-in now: the next sign-in, game or answered run asks again
      fetchingTicket_ = false;
      AnswerFreshGame(false);
      if (answered) answered();
      return;
    }
    Call({"POST", "/v1/games", {}, {}}, [this, answered](const Response& r) {
      fetchingTicket_ = false;
      if (r.status == 401 && freshWanted_ && ++refusedTokens_ < 3) {
        FetchTickets(answered); // signs in again: the game waiting for it still may have one in time
        return;
      }
      if (r.status != 201) {
        if (!Transient(r.status) && r.status != 401)
          log_.Error("game services: the server issued no game, " + ErrorOf(r));
        AnswerFreshGame(false);
        if (answered) answered();
        return;
      }
      json reply = text::ParseJson(r.body);
      std::string ticket = TextOr(reply, "ticket");
      std::int64_t seed = IntOr(reply, "seed", -1);
      if (!IsTicketId(ticket) || seed < 0 || seed > std::int64_t(UINT32_MAX)) {
        log_.Error("game services: the server's issued game is unreadable; it is not kept");
        AnswerFreshGame(false);
        if (answered) answered();
        return;
      }
      json entry = text::Object({{"ticket", ticket},
                                 {"seed", seed},
                                 {"documents", TextOr(reply, "documents")},
                                 {"issued", TextOr(reply, "issued")}});
      if (freshWanted_) {
        freshTicket_ = std::move(entry);
        AnswerFreshGame(true);
      } else {
        KeepTicket(std::move(entry));
      }
      if (answered) answered();
      FetchTickets();
    });
  });
}

void ServerGameServices::AskFreshGame(const std::string& documents, std::function<void(bool fresh)> done) {
  (void)documents; // checked when the game takes it, as a kept one is
  if (!signedIn_ || freshTicket_) {
    // signed out: nothing to ask; one already here (asked for a game that did not start): it serves this one
    Post([done = std::move(done), fresh = freshTicket_.has_value()] {
      if (done) done(fresh);
    });
    return;
  }
  AnswerFreshGame(false); // an earlier game's wait, which nothing took up, gives way to this one
  freshWanted_ = std::move(done);
  FetchTickets();
}

std::optional<ServerGameServices::IssuedGame> ServerGameServices::TakeIssuedGame(const std::string& documents) {
  std::optional<IssuedGame> taken;
  if (freshTicket_) {
    json entry = std::move(*freshTicket_);
    freshTicket_.reset();
    std::string issuedFor = TextOr(entry, "documents");
    if (!issuedFor.empty() && issuedFor != documents)
      log_.Info("game services: the game issued for this game is for other documents; a kept one starts it");
    else
      taken = IssuedGame{TextOr(entry, "ticket"), std::uint32_t(IntOr(entry, "seed", 0))};
  }
  if (freshWanted_) {
    // The game starts without waiting any longer: the ticket still on its way joins the kept ones.
    auto done = std::move(freshWanted_);
    freshWanted_ = nullptr;
    Post([done = std::move(done)] { done(false); });
  }
  if (taken) {
    ++gamesFromFresh_;
    return taken;
  }
  json tickets = Load(TicketsKey, json::array());
  // Oldest first: the server voids a player's oldest unused tickets, and a ticket ranks only while fresh.
  while (!tickets.empty() && !taken) {
    const json entry = tickets[0];
    tickets.erase(tickets.begin());
    std::string id = TextOr(entry, "ticket");
    std::int64_t seed = IntOr(entry, "seed", -1);
    std::string issuedFor = TextOr(entry, "documents");
    if (!IsTicketId(id) || seed < 0 || seed > std::int64_t(UINT32_MAX))
      log_.Error("game services: a kept issued game is unreadable; it is dropped");
    else if (!issuedFor.empty() && issuedFor != documents)
      log_.Info("game services: a kept issued game is for documents no longer played; it is dropped");
    else
      taken = IssuedGame{id, std::uint32_t(seed)};
  }
  // Used up before the game starts: a ticket is never played twice, even if the store refuses the write.
  if (!store_->Set(TicketsKey, tickets.dump())) {
    log_.Error("game services: cannot keep the issued games on this device; the game starts without one");
    taken.reset();
  }
  if (taken) ++gamesFromKept_;
  FetchTickets();
  return taken;
}

void ServerGameServices::ClaimGift(std::function<void(int steps)> done) {
  if (!signedIn_) {
    Post([done = std::move(done)] {
      if (done) done(0);
    });
    return;
  }
  WithToken([this, done = std::move(done)]() mutable {
    if (token_.empty()) {
      if (done) done(0);
      return;
    }
    Call({"POST", "/v1/games", json{{"gift", true}}.dump(), {}}, [this, done = std::move(done)](const Response& r) {
      json reply = r.status == 201 ? text::ParseJson(r.body) : json();
      std::string ticket = TextOr(reply, "ticket");
      std::int64_t seed = IntOr(reply, "seed", -1), gift = IntOr(reply, "gift", 0);
      if (r.status != 201 || !IsTicketId(ticket) || seed < 0 || seed > std::int64_t(UINT32_MAX) || gift < 0 ||
          gift > LargestGift) {
        if (GotAnswer(r.status)) log_.Error("game services: the server granted no gift, " + ErrorOf(r));
        if (done) done(0);
        return;
      }
      json game = text::Object({{"ticket", ticket}, {"seed", seed}, {"documents", TextOr(reply, "documents")}});
      if (gift > 0) {
        game["gift"] = gift;
        grantedGift_ = game; // the game it goes into takes it from here if the store refuses it
        Keep(GiftKey, game);
      } else {
        game["issued"] = TextOr(reply, "issued");
        KeepTicket(std::move(game));
      }
      if (done) done(int(gift));
    });
  });
}

std::optional<ServerGameServices::IssuedGame> ServerGameServices::TakeGiftGame(const std::string& documents,
                                                                               int steps) {
  json kept = Load(GiftKey, json::object());
  if (kept.empty() && grantedGift_) kept = *grantedGift_;
  if (kept.empty() || steps <= 0) return std::nullopt;
  // Used up by the first game that starts with a gift: that game holds the steps the record kept.
  store_->Remove(GiftKey);
  grantedGift_.reset();
  if (IntOr(kept, "gift", 0) != steps || TextOr(kept, "documents") != documents) {
    log_.Info("game services: the gift granted by the server is not the one the game starts with; its game is dropped");
    return std::nullopt;
  }
  return IssuedGame{TextOr(kept, "ticket"), std::uint32_t(IntOr(kept, "seed", 0))};
}

// saved games

void ServerGameServices::Finish(Opened opened, std::function<void(Status, int)> done) {
  // The counter only goes up, so a handle is not given out twice. After ClaimTransferCode clears
  // the table, an old handle finds nothing, where a reused number could reach another player's
  // save.
  int handle = nextHandle_++;
  opened_[handle] = std::move(opened);
  if (done) done(Status::Ok, handle);
}

void ServerGameServices::OpenSavedGame(const std::string& name, std::function<void(Status, int handle)> done) {
  if (!signedIn_ || !savedGameClient_) {
    Post([done = std::move(done)] {
      if (done) done(Status::Error, 0);
    });
    return;
  }
  WithToken([this, name, done = std::move(done)]() mutable {
    Call({"GET", "/v1/saves/" + PathSegment(name), {}, {}}, [this, name, done = std::move(done)](const Response& r) {
      json saves = Load(SavesKey, json::object());
      json waiting = Load(OutboxSavesKey, json::object());
      bool fromServer = false;
      if (r.status == 200) {
        json reply = text::ParseJson(r.body);
        std::vector<std::uint8_t> bytes;
        std::int64_t version = IntOr(reply, "version", -1);
        if (version >= 0 && text::DecodeBase64(TextOr(reply, "bytes"), bytes)) {
          saves[name] =
              text::Object({{"version", version},
                            {"bytes", TextOr(reply, "bytes")},
                            {"playedMs", std::max<std::int64_t>(IntOr(reply, "playedMinutes", 0), 0) * 60'000}});
          fromServer = true;
        } else {
          log_.Error("game services: the server's saved game " + name + " is unreadable");
        }
      } else if (r.status == 404) {
        saves[name] = text::Object({{"version", 0}, {"bytes", ""}, {"playedMs", 0}}); // none yet: opens empty
        fromServer = true;
      } else if (GotAnswer(r.status)) {
        log_.Error("game services: cannot open saved game " + name + ", " + ErrorOf(r));
      }
      if (fromServer) Keep(SavesKey, saves);

      // What the player has is the commit still waiting to go, else the server's version (as last seen);
      // a device that never reached the server has nothing stored there yet.
      const json* seen = saves.contains(name) && saves[name].is_object() ? &saves[name] : nullptr;
      const json* mine = waiting.contains(name) && waiting[name].is_object() ? &waiting[name] : nullptr;
      if (!fromServer && !seen && !mine && Registered()) {
        // Offline with no copy of the stored record: opening empty would let a fresh record replace it.
        if (done) done(Status::Error, 0);
        return;
      }
      Opened opened{name, seen ? IntOr(*seen, "version", 0) : 0, 0, {}};
      const json* source = mine ? mine : seen;
      if (source) {
        opened.playedMs = IntOr(*source, "playedMs", 0);
        if (!text::DecodeBase64(TextOr(*source, "bytes"), opened.bytes)) opened.bytes.clear();
      }
      Finish(std::move(opened), std::move(done));
    });
  });
}

void ServerGameServices::ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) {
  Post([this, handle, done = std::move(done)] {
    // The handle is looked up when the task runs, not when it is posted, so a commit made in
    // between is what gets read.
    auto it = opened_.find(handle);
    if (!done) return;
    if (it == opened_.end())
      done(Status::Error, {});
    else
      done(Status::Ok, it->second.bytes);
  });
}

void ServerGameServices::CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                                         std::function<void(Status)> done) {
  auto it = opened_.find(handle);
  Status status = Status::Error;
  if (it != opened_.end()) {
    // Kept on this device first: the commit holds once it is in the outbox, whatever the network does.
    json waiting = Load(OutboxSavesKey, json::object());
    waiting[it->second.name] =
        text::Object({{"base", it->second.version}, {"bytes", text::EncodeBase64(bytes)}, {"playedMs", playedTimeMs}});
    if (store_->Set(OutboxSavesKey, waiting.dump())) {
      it->second.bytes = bytes;
      it->second.playedMs = playedTimeMs;
      status = Status::Ok;
    } else {
      log_.Error("game services: cannot keep the saved game on this device (storage full or read-only)");
    }
  }
  Post([done = std::move(done), status] {
    if (done) done(status);
  });
  if (status == Status::Ok) Flush();
}

std::int64_t ServerGameServices::PlayedTimeMs(int handle) {
  auto it = opened_.find(handle);
  return it == opened_.end() ? 0 : it->second.playedMs;
}

// leaderboards

void ServerGameServices::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                     std::function<void(bool ok)> done) {
  // The server ranks only what it computes from a finished game's replay; a report stays on this device.
  bool ok = signedIn_;
  if (ok) {
    json reports = Load(ReportsKey, json::object());
    json& board = reports[leaderboardId];
    if (!board.is_array()) board = json::array();
    board.push_back(text::Object({{"score", score}, {"time", clock_.NowTicks()}}));
    if (board.size() > KeptReports) board.erase(board.begin(), board.begin() + long(board.size() - KeptReports));
    Keep(ReportsKey, reports);
  }
  Post([done = std::move(done), ok] {
    if (done) done(ok);
  });
}

void ServerGameServices::ShowLeaderboards() {
  if (!signedIn_) {
    Post([this] { log_.Error("game services: the leaderboard screen needs a signed-in player"); });
    return;
  }
  struct Gathering {
    Leaderboards boards;
    int waiting = 5;
    int answered = 0;
  };
  auto gathering = std::make_shared<Gathering>();
  auto show = [this, gathering] {
    Leaderboards& boards = gathering->boards;
    if (gathering->answered == 0) {
      std::vector<ReportedBoard> reports;
      json stored = Load(ReportsKey, json::object());
      for (auto& [id, list] : stored.items()) {
        ReportedBoard board{id, {}};
        for (auto& s : list)
          if (s.is_object() && s.contains("score") && s["score"].is_number_integer())
            board.scores.push_back({s["score"].get<std::int64_t>(), IntOr(s, "time", 0)});
        reports.push_back(std::move(board));
      }
      boards = Leaderboards::FromReports(reports, clock_.NowTicks(), "score_ranking", "level_ranking");
      boards.note = {"board.offline", {}};
    } else {
      // the tables in a fixed order, whichever answer came first
      std::stable_sort(boards.tables.begin(), boards.tables.end(), [](const auto& a, const auto& b) {
        auto order = [](const Leaderboards::Table& t) {
          return std::pair(t.board == "score" ? 0 : t.board == "level" ? 1 : 2, t.today);
        };
        return order(a) < order(b);
      });
      std::size_t runs = Load(OutboxRunsKey, json::array()).size();
      if (runs > 0)
        boards.note = {"board.toSend", {{"games", std::int64_t(runs)}}};
      else
        boards.note = LastRunNote(Load(LastRunKey, json::object()));
    }
    if (showScreen)
      showScreen(boards);
    else
      log_.Info("game services: leaderboard screen requested; no screen to show it on");
  };
  // The daily board is the kept daily game's day, else today's (UTC).
  json kept = KeptDaily();
  std::string dailyDay = kept.is_null() ? Leaderboards::DateText(clock_.UtcNowTicks()) : TextOr(kept, "day");
  WithToken([this, gathering, show, dailyDay] {
    json player = Load(PlayerKey, json::object());
    for (const char* board : {"score", "level", "daily"})
      for (bool today : {false, true}) {
        if (std::string(board) == "daily" && !today) continue; // a daily board is one day's
        std::string path = std::string("/v1/leaderboards/") + board + "?limit=" + std::to_string(Leaderboards::Shown) +
                           (std::string(board) == "daily" ? "&day=" + PathSegment(dailyDay)
                                                          : std::string("&period=") + (today ? "day" : "all"));
        Call({"GET", path, {}, {}}, [gathering, show, board, today, player, dailyDay](const Response& r) {
          json reply = r.status == 200 ? text::ParseJson(r.body) : json();
          if (reply.is_object() && reply.contains("entries") && reply["entries"].is_array()) {
            ++gathering->answered;
            Leaderboards::Table table{board, today, {}, std::nullopt};
            if (std::string(board) == "daily") table.day = dailyDay;
            const json me = reply.contains("me") ? reply["me"] : json();
            std::int64_t myRank = IntOr(me, "rank", 0);
            for (const json& e : reply["entries"]) {
              if (table.rows.size() >= std::size_t(Leaderboards::Shown)) break;
              if (!e.is_object()) continue;
              Leaderboards::Row row{int(IntOr(e, "rank", 0)), TextOr(e, "name", "?"), IntOr(e, "score", 0),
                                    WhenText(TextOr(e, "time"), today), false};
              bool samePlayer = e.contains("player") && player.contains("id") && e["player"] == player["id"];
              row.me = samePlayer || (myRank > 0 && row.rank == myRank && row.score == IntOr(me, "score", -1));
              table.rows.push_back(std::move(row));
            }
            if (myRank > 0)
              table.own = Leaderboards::Row{int(myRank), TextOr(player, "name", ""), IntOr(me, "score", 0), {}, true};
            gathering->boards.tables.push_back(std::move(table));
          }
          if (--gathering->waiting == 0) show();
        });
      }
  });
}

// runs

void ServerGameServices::EnqueueRun(const std::string& replay) {
  json runs = Load(OutboxRunsKey, json::array());
  // A game played on from where it was kept (revived after its game-over board was sent) takes the place of
  // the copy still waiting: one ticket, one game, sent once.
  std::string ticket = TextOr(text::ParseJson(replay), "ticket");
  auto same = std::find_if(runs.begin(), runs.end(), [&](const json& waiting) {
    return !ticket.empty() && waiting.is_string() &&
           TextOr(text::ParseJson(waiting.get<std::string>()), "ticket") == ticket;
  });
  if (same != runs.end())
    *same = replay;
  else
    runs.push_back(replay);
  while (runs.size() > KeptRuns) {
    log_.Error("game services: too many finished games waiting to be sent; the oldest is dropped");
    runs.erase(runs.begin());
  }
  if (!store_->Set(OutboxRunsKey, runs.dump(-1, ' ', false, json::error_handler_t::replace)))
    log_.Error("game services: cannot keep a finished game on this device (storage full or read-only)");
}

void ServerGameServices::SubmitRun(const std::string& replay) {
  // Removed before the sign-in check: the game is over either way, and left in place it would come
  // up as cut short at the next launch.
  store_->Remove(UnfinishedKey);
  if (!signedIn_) return; // a player who has not signed in sends nothing
  EnqueueRun(replay);
  Flush();
}

void ServerGameServices::KeepUnfinishedRun(const std::string& replay) {
  if (signedIn_ && !store_->Set(UnfinishedKey, replay))
    log_.Error("game services: cannot keep the game in progress on this device");
}

std::string ServerGameServices::CutShortRun() { return store_->Get(CutShortKey).value_or(std::string()); }

void ServerGameServices::SendCutShortRun() {
  auto replay = store_->Get(CutShortKey);
  if (!replay) return;
  // Queued before it is removed, so that closing the app between the two steps leaves the game in
  // both places and does not lose it. A second sending is harmless, as SendRun takes a 409 for a
  // game the server already has.
  EnqueueRun(*replay);
  store_->Remove(CutShortKey);
  Flush();
}

void ServerGameServices::DropCutShortRun() { store_->Remove(CutShortKey); }

// outbox

void ServerGameServices::Answered() { retryPumps_ = FirstRetryPumps; }

// Each call doubles the next wait up to LongestRetryPumps, so a first wait of w is followed by 2w
// and 4w; Answered sets it back. A longer wait asked for by the server wins, up to four times
// LongestRetryPumps. Further calls do nothing while a retry is pending.
void ServerGameServices::RetryLater(int atLeastPumps) {
  if (retryScheduled_) return;
  retryScheduled_ = true;
  int wait = std::max(retryPumps_, atLeastPumps);
  retryPumps_ = std::min(retryPumps_ * 2, LongestRetryPumps);
  Post(
      [this] {
        // Lowered before Flush so that another failure can schedule the next retry.
        retryScheduled_ = false;
        Flush();
      },
      std::min(wait, LongestRetryPumps * 4));
}

void ServerGameServices::Flush() {
  // flushing_ stays up from here until the answer is handled, so only one item is under way. Each
  // answer handler lowers it before it calls Flush or RetryLater, and a new handler must do the
  // same, or the outbox would stop for good.
  if (flushing_ || !signedIn_) return;
  json saves = Load(OutboxSavesKey, json::object());
  bool runs = !Load(OutboxRunsKey, json::array()).empty();
  // The outbox is read afresh on each round, so items added meanwhile are picked up, and the chain
  // ends here once nothing is left.
  if (saves.empty() && !runs) return;
  flushing_ = true;
  if (token_.empty()) {
    // The sign-in needs its own request, so sending waits for it. A refusal is retried later just
    // like a missing answer, and the outbox keeps its contents.
    Register([this](SignIn outcome) {
      flushing_ = false;
      if (outcome == SignIn::Done) {
        Answered();
        Flush();
      } else {
        RetryLater();
      }
    });
    return;
  }
  if (!saves.empty())
    SendSave(saves.begin().key());
  else
    SendRun();
}

void ServerGameServices::SendSave(const std::string& name) {
  json waiting = Load(OutboxSavesKey, json::object());
  json sent = waiting[name];
  std::int64_t playedMs = IntOr(sent, "playedMs", 0);
  json body = text::Object({{"baseVersion", IntOr(sent, "base", 0)},
                            {"bytes", TextOr(sent, "bytes")},
                            {"playedMinutes", playedMs / 60'000}});
  Call({"PUT", "/v1/saves/" + PathSegment(name), body.dump(), {}}, [this, name, sent](const Response& r) {
    flushing_ = false;
    json waiting = Load(OutboxSavesKey, json::object());
    bool same = waiting.contains(name) && waiting[name] == sent;
    if (r.status == 200) {
      Answered();
      json reply = text::ParseJson(r.body);
      std::int64_t version = IntOr(reply, "version", -1);
      if (reply.is_object() && reply.value("replaced", json()).is_boolean() && reply["replaced"].get<bool>())
        log_.Info("game services: saved game " + name + " replaced a newer version (the most recently saved wins)");
      json saves = Load(SavesKey, json::object());
      if (version >= 0) {
        saves[name] = text::Object(
            {{"version", version}, {"bytes", TextOr(sent, "bytes")}, {"playedMs", IntOr(sent, "playedMs", 0)}});
        Keep(SavesKey, saves);
      }
      if (same)
        waiting.erase(name);
      else if (waiting.contains(name) && version >= 0)
        waiting[name]["base"] = version; // a later commit builds on what just went
      Keep(OutboxSavesKey, waiting);
      Flush();
      return;
    }
    if (r.status == 401 && ++refusedTokens_ < 3) {
      Flush();
      return;
    }
    if (Transient(r.status) || r.status == 401) {
      RetryLater(RetryPumps(r));
      return;
    }
    Answered();
    log_.Error("game services: the server refused saved game " + name + ", " + ErrorOf(r) + "; it is dropped");
    if (same) {
      waiting.erase(name);
      Keep(OutboxSavesKey, waiting);
    }
    Flush();
  });
}

void ServerGameServices::SendRun() {
  json runs = Load(OutboxRunsKey, json::array());
  if (runs.empty() || !runs[0].is_string()) {
    if (!runs.empty()) {
      runs.erase(runs.begin());
      Keep(OutboxRunsKey, runs);
    }
    flushing_ = false;
    Flush();
    return;
  }
  std::string replay = runs[0].get<std::string>();
  // A game the server has queued is asked for by its id: its text is not sent again.
  bool asking = !queuedRun_.empty() && queuedReplay_ == replay;
  Request request = asking ? Request{"GET", "/v1/runs/" + queuedRun_, "", {}} : Request{"POST", "/v1/runs", replay, {}};
  if (!asking && runUploadHeaders) request.headers = runUploadHeaders(replay);
  Call(request, [this, replay, asking](const Response& r) {
    flushing_ = false;
    if (r.status == 401 && ++refusedTokens_ < 3) {
      Flush();
      return;
    }
    if (Transient(r.status) || r.status == 401) {
      RetryLater(RetryPumps(r));
      return;
    }
    if (asking && r.status == 404) { // the server no longer knows the id: the text tells it again
      queuedRun_.clear();
      Flush();
      return;
    }
    if (r.status == 202) {
      // Queued: the server plays it soon. The game stays first in the outbox until its answer is known,
      // asked for again later and later (the first time after the server's Retry-After).
      json reply = text::ParseJson(r.body);
      std::string run = reply.is_object() ? TextOr(reply, "run") : std::string();
      if (run.size() <= 64 && run.find_first_not_of("0123456789abcdef") == std::string::npos) {
        queuedReplay_ = run.empty() ? std::string() : replay;
        queuedRun_ = run;
      }
      RetryLater(std::max(1, r.retryAfterSeconds) * 60);
      return;
    }
    queuedRun_.clear();
    queuedReplay_.clear();
    Answered();
    if (r.status == 200) {
      json reply = text::ParseJson(r.body);
      if (reply.is_object()) Keep(LastRunKey, reply);
      DailyAnswered(replay, reply, {});
      ++sentRuns_;
      FetchTickets();
      log_.Info("game services: the server ranked a game: score " + std::to_string(IntOr(reply, "score", 0)) +
                ", level " + std::to_string(IntOr(reply, "level", 0)));
    } else if (r.status == 409) {
      ++sentRuns_; // an answer lost on the way: the server has it already
      DailyAnswered(replay, json(), {});
    } else {
      log_.Error("game services: the server refused a finished game, " + ErrorOf(r) + "; it is dropped");
      DailyAnswered(replay, json(), "refused by the server");
      json reply = r.status == 422 ? text::ParseJson(r.body) : json();
      if (reply.is_object() && TextOr(reply, "code") == "other_version") {
        serverGameVersion_ = TextOr(reply, "gameVersion").substr(0, 40); // shown to the player: kept short
        if (otherVersion) otherVersion(serverGameVersion_);
      }
    }
    // Only the game just answered leaves the outbox, even if more were added meanwhile.
    json now = Load(OutboxRunsKey, json::array());
    if (!now.empty() && now[0].is_string() && now[0].get<std::string>() == replay) {
      now.erase(now.begin());
      Keep(OutboxRunsKey, now);
    }
    Flush();
  });
}

// the snapshot

json ServerGameServices::View(const std::string& saveName) {
  json view = json::object();
  text::Put(view, "signedIn", signedIn_);
  json saves = Load(SavesKey, json::object());
  json waiting = Load(OutboxSavesKey, json::object());
  const json* source = waiting.contains(saveName) ? &waiting[saveName]
                       : saves.contains(saveName) ? &saves[saveName]
                                                  : nullptr;
  std::vector<std::uint8_t> bytes;
  if (source && text::DecodeBase64(TextOr(*source, "bytes"), bytes) && !bytes.empty()) {
    std::string text(bytes.begin(), bytes.end());
    text = text::ParseJson(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    json save = json::object();
    text::Put(save, "bytes", text);
    text::Put(save, "playedMinutes", IntOr(*source, "playedMs", 0) / 60'000);
    text::Put(view, "save", std::move(save));
  } else {
    text::Put(view, "save", nullptr);
  }
  text::Put(view, "leaderboards", Load(ReportsKey, json::object()));
  json player = Load(PlayerKey, json::object());
  json lastRun = Load(LastRunKey, json::object());
  json online = json::object();
  text::Put(online, "server", transport_->BaseUrl());
  text::Put(online, "player", player.contains("id") ? player["id"] : json(nullptr));
  text::Put(online, "name", player.contains("name") ? player["name"] : json(nullptr));
  text::Put(online, "reachable", reachable_);
  text::Put(online, "pendingSaves", waiting.size());
  text::Put(online, "pendingRuns", Load(OutboxRunsKey, json::array()).size());
  text::Put(online, "queuedRun", !queuedRun_.empty());
  text::Put(online, "sentRuns", sentRuns_);
  text::Put(online, "lastRun", lastRun.empty() ? json(nullptr) : lastRun);
  text::Put(online, "serverGameVersion", serverGameVersion_.empty() ? json(nullptr) : json(serverGameVersion_));
  text::Put(online, "tickets", Load(TicketsKey, json::array()).size());
  text::Put(online, "freshTicket", freshTicket_ ? json("held") : freshWanted_ ? json("asked") : json(nullptr));
  text::Put(online, "gamesFromFresh", gamesFromFresh_);
  text::Put(online, "gamesFromKept", gamesFromKept_);
  // As stored (the menu's look at it drops one that does not read, with an error line).
  json daily = text::ParseJson(store_->Get(DailyKey).value_or("null"));
  json shown = nullptr;
  if (daily.is_object()) {
    shown = json::object();
    for (const char* member : {"day", "closes", "played", "sent", "rank", "why"})
      if (daily.contains(member)) text::Put(shown, member, daily[member]);
  }
  text::Put(online, "daily", std::move(shown));
  text::Put(view, "online", std::move(online));
  return view;
}

} // namespace pondle::online
