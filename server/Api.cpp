/*
 * Answers the game client's HTTP requests and verifies the replays it uploads. A request passes
 * the rate limits, then Route inside Guarded, which turns exceptions into 503 or 500, and Finish
 * adds the CORS headers and the log's fields. An upload takes two steps: PostRun checks it without
 * playing it and queues it, then VerifyNext takes it from the queue, plays it and records the
 * outcome, which RunResult reads back. Both steps use Admissible and WhyUnranked, judged as of the
 * upload's arrival. Players, tickets, queue and boards live in the storage; the object holds
 * limiters, metrics and the health check in progress.
 */
#include "Api.h"
#include "Address.h"
#include "Crypto.h"
#include "ReplayCompression.h"
#include "Validation.h"
#include "text/Base64.h"
#include <algorithm>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <nlohmann/json.hpp>

namespace pondle::server {

using nlohmann::json;

namespace {

Response Reply(int status, const json& body) { return Response{status, body.dump()}; }
Response Error(int status, const std::string& message) { return Reply(status, json{{"error", message}}); }

// Splits "/v1/saves/x" into {"v1", "saves", "x"}; an empty segment (a doubled or trailing slash) stays.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  // A path without a leading slash has no segments, which Route answers with 404.
  if (path.empty() || path[0] != '/') return out;
  std::size_t start = 1;
  for (;;) {
    std::size_t slash = path.find('/', start);
    // For the last segment `slash` is npos, and substr cuts the oversized length down to the rest
    // of the text. "/v1/health/" gives {"v1", "health", ""}: three parts, so it does not match the
    // health route.
    out.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

// Reads a whole number member in [0, most]; false when it is missing, not a whole number or out of range.
bool WholeNumber(const json& body, const char* name, std::int64_t most, std::int64_t& out) {
  // A number written as 2.0 is a float to the parser and is refused too.
  auto found = body.find(name);
  if (found == body.end() || !found->is_number_integer()) return false;
  // The parser holds whole numbers from 0 up as unsigned. They are compared before the conversion,
  // since a value past the signed maximum, such as 2^64 - 1, would otherwise turn into -1. `most`
  // must not be negative.
  if (found->is_number_unsigned()) {
    std::uint64_t value = found->get<std::uint64_t>();
    if (value > std::uint64_t(most)) return false;
    out = std::int64_t(value);
    return true;
  }
  std::int64_t value = found->get<std::int64_t>();
  if (value < 0 || value > most) return false;
  out = value;
  return true;
}

// Parses without exceptions: bad JSON comes back as a discarded value, and a valid array, text or
// number is turned away as well.
std::optional<json> JsonObject(const std::string& body) {
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

// Two random bytes give 0 to 65535, cut to four digits: bytes 0x30 0x39 are 12345, which becomes
// "Frog 2345". Two players may get the same name, and numbers below 5536 come up slightly more
// often, seven values leading to them instead of six.
std::string GeneratedName() {
  std::string bytes = crypto::RandomBytes(2);
  unsigned number = (unsigned(std::uint8_t(bytes[0])) << 8 | std::uint8_t(bytes[1])) % 10000;
  char text[16];
  std::snprintf(text, sizeof text, "Frog %04u", number);
  return text;
}

// Finish compares a 404's body with this text to tell an unknown path from a missing item, so a
// route that exists must not answer with it.
constexpr const char* NoSuchPath = "no such path";

// The player a request named (by its token) or created, for the request log; requests run on one thread.
thread_local std::optional<std::int64_t> requestPlayer;

const char* const WeakDeviceKey =
    "device: a new device needs a key of 32 to 128 random URL-safe base64 characters (128 bits or more)";

// Each byte goes through uint8_t first: where char is signed, 0xFF would otherwise widen to all
// ones and overwrite the higher bytes.
std::uint32_t RandomSeed() {
  std::string bytes = crypto::RandomBytes(4);
  return std::uint32_t(std::uint8_t(bytes[0])) << 24 | std::uint32_t(std::uint8_t(bytes[1])) << 16 |
         std::uint32_t(std::uint8_t(bytes[2])) << 8 | std::uint32_t(std::uint8_t(bytes[3]));
}

// Retry-After takes whole seconds, so the wait is rounded up and is at least 1: 0.2 s becomes 1
// and 2.1 s becomes 3. Rounding down would invite a retry that is refused again.
Response TooMany(double seconds, const char* what) {
  Response response = Error(429, std::string("too many requests ") + what);
  response.headers.emplace_back("Retry-After",
                                std::to_string(std::max<long long>(1, std::llround(std::ceil(seconds)))));
  return response;
}

} // namespace

std::int64_t Api::SystemMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Members are initialised in the order the class declares them, so log_ has to be declared ahead
// of shared_, which is given it. process_ is 16 hex digits drawn at random, the name under which
// ShareLimits counts this process. The health thread and the metrics callbacks hold `this`, so the
// object must stay where it is while they can run.
Api::Api(Storage& storage, RunVerifier& verifier, const ConfigDocuments& documents, const Settings& settings,
         std::vector<std::string> origins, Clock clock, LogLine log)
    : storage_(storage), verifier_(verifier), documents_(documents), settings_(settings), origins_(std::move(origins)),
      clock_(std::move(clock)), log_(std::move(log)),
      perAddress_(settings.rate_per_address, settings.burst_per_address, std::size_t(settings.rate_tracked_keys)),
      perToken_(settings.rate_per_token, settings.burst_per_token, std::size_t(settings.rate_tracked_keys)),
      signInsPerAddress_(settings.rate_signin_per_address, settings.burst_signin_per_address,
                         std::size_t(settings.rate_tracked_keys)),
      newPlayers_(settings.new_players_per_address_hour, std::size_t(settings.rate_tracked_keys)),
      claimsPerAddress_(settings.rate_claim_per_address, settings.burst_claim_per_address,
                        std::size_t(settings.rate_tracked_keys)),
      servedDocuments_(verifier.DocumentsHash(documents.All())),
      process_(crypto::Sha256Hex(crypto::RandomBytes(16)).substr(0, 16)),
      shared_(storage.OpenLimitCounts(), double(settings.limit_sync_ms) / 1000, std::size_t(settings.rate_tracked_keys),
              log_) {
  // One thread for the checks instead of one started for each: health is asked for every few seconds.
  healthChecker_ = std::jthread([this](std::stop_token stop) {
    std::unique_lock lock(healthMutex_);
    // Waits until Health leaves a promise or the thread is asked to stop. The wait is false only
    // when nothing is asked, so a check requested just before the stop is still answered.
    while (healthWake_.wait(lock, stop, [this] { return healthAsked_.has_value(); })) {
      std::promise<std::string> result = std::move(*healthAsked_);
      // Moving the promise out leaves the optional filled, so it must be emptied, or the next wait
      // would pass at once with a promise already used up.
      healthAsked_.reset();
      // The storage is called without the lock: a check that hangs must not keep Health from
      // taking the mutex and timing out.
      lock.unlock();
      std::string failure;
      try {
        storage_.CheckWrites(clock_());
      } catch (const std::exception& e) {
        // An empty result means healthy, so an exception with no text is given one.
        failure = e.what()[0] ? e.what() : "failed";
      }
      result.set_value(failure);
      lock.lock();
    }
  });
  metrics_.LimitsShared([this] { return shared_.Sharing(); });
  metrics_.QueueDepth([this]() -> std::size_t {
    try {
      // Takes in every priority, and player 0 because only the waiting count is used.
      return std::size_t(storage_.LoadOfQueue(0, clock_(), std::numeric_limits<std::int64_t>::max()).waiting);
    } catch (const StorageError&) {
      // Handle renders the metrics outside Guarded, so a storage failure is caught here and shown
      // as an empty queue.
      return 0;
    }
  });
}

// Registers this process as serving and tells the limiters how many processes share the load. It
// has to run again well within 15 seconds, or the other processes stop counting this one and take
// its share.
void Api::ShareLimits() {
  constexpr std::int64_t Seen = 15 * 1000; // a process not seen for this long no longer counts
  std::int64_t now = clock_();
  std::int64_t processes = storage_.ServingProcesses(process_, now, now - Seen);
  for (RateLimiter* limiter : {&perAddress_, &perToken_, &signInsPerAddress_, &claimsPerAddress_})
    limiter->Share(processes);
  newPlayers_.Share(processes);
  shared_.SetProcesses(processes);
}

void Api::SyncLimits() { shared_.Sync(double(clock_()) / 1000); }

void Api::SyncLimitsEvery(std::chrono::milliseconds interval) {
  shared_.StartSyncing(interval, [this] { return double(clock_()) / 1000; });
}

// Gives 0 when the request may pass, otherwise the seconds to wait. The counts shared between
// processes decide while they can answer; when they give nothing, the limiter in this process's
// memory takes over.
double Api::TakeLimit(RateLimiter& local, const std::string& key, double rate, double burst, double now) {
  if (std::optional<double> wait = shared_.Take(key, rate, burst, now)) return *wait;
  return local.Take(key, now);
}

// Has to run before players send runs of these documents: Admissible refuses a replay whose
// documents the storage does not know.
void Api::RememberServedDocuments() { storage_.RememberDocuments(servedDocuments_, documents_.Bundle(), clock_()); }

bool Api::AllowedOrigin(const std::string& origin) const {
  // Compared as whole texts, so scheme, host and port must all be written as configured.
  for (const std::string& allowed : origins_)
    if (origin == allowed) return true;
  return false;
}

Api::Caller Api::CallerOf(const Request& request) {
  Caller caller;
  static const std::string Bearer = "Bearer ";
  if (!request.authorization.empty()) {
    // Set for any Authorization header, even one of another scheme. Its hash then stays empty and
    // Authenticate answers that the token is unknown, not that one is required.
    caller.hasToken = true;
    // A token over 256 characters is not hashed at all. From here on only the hash is used, which
    // is also what the storage looks up.
    if (request.authorization.rfind(Bearer, 0) == 0 && request.authorization.size() <= Bearer.size() + 256)
      caller.tokenHash = crypto::Sha256Hex(request.authorization.substr(Bearer.size()));
  }
  return caller;
}

std::optional<Response> Api::TakeLimits(const Request& request, const Caller& caller) {
  // HandleHead may already have charged this upload, and one upload must not pay twice.
  if (request.limitsTaken) return std::nullopt;
  double now = double(clock_()) / 1000;
  // The prefixes "a:", "t:", "s:", "c:" and "n:" keep the kinds of limit apart within the shared
  // counts, where one address would otherwise add to several of them under one key.
  double wait = TakeLimit(perAddress_, "a:" + LimitKey(request.remoteAddress), settings_.rate_per_address,
                          settings_.burst_per_address, now);
  // The token's allowance is touched only once the address has passed, so a request refused for
  // its address costs the player nothing.
  if (wait == 0 && !caller.tokenHash.empty())
    wait = TakeLimit(perToken_, "t:" + caller.tokenHash, settings_.rate_per_token, settings_.burst_per_token, now);
  if (wait == 0) return std::nullopt;
  metrics_.RateLimited(caller.tokenHash.empty() ? "address" : "token");
  return TooMany(wait, caller.tokenHash.empty() ? "from this address" : "for this player");
}

template <class Answer> Response Api::Guarded(const Request& request, Answer&& answer) {
  try {
    // A request's storage calls share one connection.
    std::unique_ptr<ConnectionHold> hold = storage_.HoldConnection();
    Response response = answer();
    // Remembers the last write that went through, which Health compares with the last one that
    // failed. A 4xx is left out because it may have been refused before anything was written.
    if (request.method != "GET" && response.status >= 200 && response.status < 400) lastWriteServed_ = clock_();
    return response;
  } catch (const StorageError& e) {
    // The details go to the log only; the client gets a general text and is asked to retry in a
    // second.
    if (log_) log_(std::string("storage: ") + e.what());
    metrics_.StorageError();
    if (request.method != "GET") lastWriteFailed_ = clock_();
    Response response = Error(503, "storage unavailable");
    response.headers.emplace_back("Retry-After", "1");
    return response;
  } catch (const std::exception& e) {
    if (log_) log_(std::string("internal: ") + e.what());
    return Error(500, "internal error");
  }
}

bool Api::WaitsForCommit(const Request& request) {
  // Health is a GET, yet its check writes to the storage, so it counts with the writing requests.
  bool reads = request.method == "GET" || request.method == "HEAD" || request.method == "OPTIONS";
  return !reads || request.path == "/v1/health";
}

Response Api::Handle(const Request& request) {
  // HEAD is answered as GET; the transport sends the head only.
  if (request.method == "HEAD") {
    Request asGet = request;
    asGet.method = "GET";
    return Handle(asGet);
  }
  Caller caller = CallerOf(request);
  // The variable outlives a request on its thread; left set, it would log the previous request's
  // player with this one.
  requestPlayer.reset();
  Response response;
  if (std::optional<Response> limited = TakeLimits(request, caller)) {
    response = std::move(*limited);
  } else if (request.method == "GET" && request.path == "/metrics") {
    response = Response{200, metrics_.Render(), "text/plain; version=0.0.4"};
  } else if (request.method == "OPTIONS") {
    response.status = 204;
    // A preflight from an origin not on the list gets a bare 204, which a browser takes as a
    // refusal. Max-Age lets an allowed one keep the answer for 600 seconds.
    if (AllowedOrigin(request.origin)) {
      response.headers.emplace_back("Access-Control-Allow-Methods", "GET, PUT, POST, OPTIONS");
      response.headers.emplace_back("Access-Control-Allow-Headers",
                                    "Authorization, Content-Type, Pondle-Replay-Digest, Pondle-Game-Key");
      response.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  } else {
    response = Guarded(request, [&] { return Route(request, caller); });
  }
  return Finish(request, std::move(response));
}

// Tries to settle an upload from its head alone, by the digest or game key the client announces,
// to save sending the body. None means the body is needed: the transport then reads it and calls
// Handle with the same request, whose limitsTaken is now set.
std::optional<Response> Api::HandleHead(Request& request) {
  if (request.method != "POST" || request.path != "/v1/runs" ||
      (request.replayDigest.empty() && request.gameKey.empty()))
    return std::nullopt;
  Caller caller = CallerOf(request);
  requestPlayer.reset();
  std::optional<Response> response = TakeLimits(request, caller);
  request.limitsTaken = true;
  if (!response) {
    bool known = false;
    // Guarded has to return some Response, so `known` tells a real answer from the placeholder of
    // status 0. That status also lies outside 200 to 399, so a look that decided nothing is not
    // counted as a served write.
    Response answer = Guarded(request, [&] {
      Response failure;
      std::optional<std::int64_t> player = Authenticate(caller, failure);
      if (!player) {
        known = true;
        return failure;
      }
      std::optional<Response> sent = KnownUpload(request.replayDigest, request.gameKey, *player);
      known = sent.has_value();
      return sent ? std::move(*sent) : Response{0, ""}; // nothing served: the body decides
    });
    // A storage failure is answered as the body's reading would have been.
    if (known || answer.status >= 500) response = std::move(answer);
  }
  if (!response) return std::nullopt;
  return Finish(request, std::move(*response));
}

Response Api::Finish(const Request& request, Response response) {
  if (!request.origin.empty() && AllowedOrigin(request.origin)) {
    response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
    response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After, X-Request-Id");
  }
  // Whether the answer carries the CORS headers depends on the Origin: a cache must keep them apart.
  response.headers.emplace_back("Vary", "Origin");
  // Other 404s, such as "no such run", belong to a real route and keep its pattern.
  bool unmatched = response.status == 404 && response.body == json{{"error", NoSuchPath}}.dump();
  response.route = unmatched ? "unmatched" : RoutePattern(request.path);
  response.player = requestPlayer;
  return response;
}

// Size comes first, then the public routes, then those that need a player. The last group is
// recognised before the token is looked at, so an unknown path is a 404 with or without one.
Response Api::Route(const Request& request, const Caller& caller) {
  std::vector<std::string> parts = Segments(request.path);
  if (parts.size() < 2 || parts[0] != "v1") return Error(404, NoSuchPath);
  const std::string& what = parts[1];
  const std::string& method = request.method;
  std::int64_t limit = what == "runs" ? settings_.replay_body_limit : settings_.body_limit;
  if (std::int64_t(request.body.size()) > limit)
    return Error(413, "body larger than " + std::to_string(limit) + " bytes");

  if (what == "health" && parts.size() == 2 && method == "GET") return Health();
  if (what == "players" && parts.size() == 2 && method == "POST") return SignIn(request);
  if (what == "players" && parts.size() == 3 && parts[2] == "claim" && method == "POST") return Claim(request);
  if (what == "daily" && parts.size() == 2 && method == "GET") return Daily();
  if (what == "config" && parts.size() == 3 && method == "GET") {
    const std::string& file = parts[2];
    // More than five characters are needed so that ".json" alone is not taken for a document with
    // an empty name; "config.json" asks for "config".
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0)
      return Config(file.substr(0, file.size() - 5));
    return Error(404, "no such document");
  }
  if (what == "leaderboards" && parts.size() == 3 && method == "GET") return ReadBoard(request, parts[2], caller);

  bool save = what == "saves" && parts.size() == 3 && (method == "GET" || method == "PUT");
  bool run = what == "runs" && parts.size() == 2 && method == "POST";
  bool runResult = what == "runs" && parts.size() == 3 && method == "GET";
  bool game = what == "games" && parts.size() == 2 && method == "POST";
  bool me = what == "players" && parts.size() >= 3 && parts[2] == "me";
  bool rename = me && parts.size() == 3 && method == "PUT";
  bool transfer = me && parts.size() == 4 && parts[3] == "transfer" && method == "POST";
  bool signOut = me && parts.size() == 4 && parts[3] == "signout" && method == "POST";
  if (!save && !run && !runResult && !game && !rename && !transfer && !signOut) return Error(404, NoSuchPath);
  // A bad save name is refused before it costs a token lookup.
  if (save && !validation::IsSaveName(parts[2])) return Error(400, "save name: 1 to 64 of A-Z a-z 0-9 . _ -");
  Response failure;
  std::optional<std::int64_t> player = Authenticate(caller, failure);
  if (!player) return failure;
  if (run) return PostRun(request, *player);
  if (runResult) return RunResult(parts[2], *player);
  if (game) return IssueGame(request, *player);
  if (rename) return Rename(request, *player);
  if (transfer) return NewTransferCode(*player);
  if (signOut) {
    // Only the bearer's own token goes: the player's other devices stay signed in.
    storage_.DropToken(caller.tokenHash);
    return Reply(200, json{{"player", *player}, {"signedOut", true}});
  }
  // Only the saved games are left here, and their method is known to be GET or PUT.
  return method == "GET" ? LoadSave(*player, parts[2]) : StoreSave(request, *player, parts[2]);
}

// Gives the player, or none with `failure` filled in for the caller to return as it is.
std::optional<std::int64_t> Api::Authenticate(const Caller& caller, Response& failure) {
  if (!caller.hasToken) {
    failure = Error(401, "Authorization: Bearer token required");
    return std::nullopt;
  }
  std::optional<std::int64_t> player;
  const std::int64_t now = clock_();
  // The second argument is the oldest last use a token may have: with 30 idle days, a token unused
  // since before now minus 30 days no longer counts.
  if (!caller.tokenHash.empty())
    player = storage_.PlayerOf(caller.tokenHash, now - settings_.token_idle_days * 24 * 3600 * 1000, now);
  // Only a refused token costs the second look: a banned player's requests (its uploads too) are a 403,
  // which its client takes as final, where a 401 would have it sign in and try again.
  if (!player)
    failure = !caller.tokenHash.empty() && storage_.IsBannedToken(caller.tokenHash)
                  ? Error(403, "this player is banned")
                  : Error(401, "unknown, expired or revoked token");
  requestPlayer = player;
  return player;
}

Response Api::SignIn(const Request& request) {
  // This allowance comes on top of the address's general one, which TakeLimits has already
  // charged.
  double wait = TakeLimit(signInsPerAddress_, "s:" + LimitKey(request.remoteAddress), settings_.rate_signin_per_address,
                          settings_.burst_signin_per_address, double(clock_()) / 1000);
  if (wait > 0) {
    metrics_.RateLimited("signin");
    return TooMany(wait, "to sign in from this address");
  }
  std::optional<json> body = JsonObject(request.body);
  if (!body) return Error(400, "body: a JSON object required");
  auto device = body->find("device");
  if (device == body->end() || !device->is_string() || !validation::IsDeviceKey(device->get_ref<const std::string&>()))
    return Error(400, "device: 16 to 128 printable ASCII characters required");
  const std::string& key = device->get_ref<const std::string&>();
  std::optional<account::CheckedName> chosen;
  auto name = body->find("name");
  // A null name counts as none given. A name that is given is checked before the storage is asked
  // to sign anyone in, so a refused name never leaves a new player behind.
  if (name != body->end() && !name->is_null()) {
    if (!name->is_string()) return Error(400, "name: a text required");
    Response refused;
    chosen = CheckedChosenName(name->get_ref<const std::string&>(), refused);
    if (!chosen) return refused;
  }
  SignInRequest signIn;
  signIn.deviceHash = crypto::Sha256Hex(key);
  // A key from before keys carried 128 bits still signs its player in; a new player needs a strong key.
  if (!account::IsStrongDeviceKey(key) && !storage_.KnowsDevice(signIn.deviceHash)) return Error(400, WeakDeviceKey);
  std::string token = crypto::NewToken();
  // Only needed if a player is created; a returning one is answered with the name the storage
  // holds.
  signIn.generatedName = GeneratedName();
  // The storage receives only the hash, so this reply is the one chance to hand the token over.
  signIn.tokenHash = crypto::Sha256Hex(token);
  signIn.tokensKept = settings_.tokens_per_player;
  signIn.now = clock_();
  std::string addressKey = LimitKey(request.remoteAddress);
  constexpr std::int64_t Hour = 3600 * 1000;
  std::optional<double> sharedWait =
      shared_.EventWait("n:" + addressKey, settings_.new_players_per_address_hour, Hour, signIn.now);
  double newPlayerWait = sharedWait ? *sharedWait : newPlayers_.Wait(addressKey, signIn.now);
  // Reaching the hourly limit does not stop the sign-in: a known device still gets in, and only
  // when a player would have to be created does the storage answer with player 0.
  signIn.mayCreate = newPlayerWait == 0;
  SignInResult result = storage_.SignIn(signIn);
  if (result.player == 0) {
    metrics_.QuotaRefused("new_players");
    Response refused = Error(429, "too many new players from this address in an hour");
    refused.headers.emplace_back("Retry-After", std::to_string(std::max<long long>(1, std::llround(newPlayerWait))));
    return refused;
  }
  requestPlayer = result.player;
  // Only a player actually created uses up the hour's allowance, in both counts.
  if (result.created) {
    newPlayers_.Created(addressKey, signIn.now); // kept too, for when the shared counts fail
    shared_.AddEvent("n:" + addressKey, Hour, signIn.now);
  }
  if (!result.created && storage_.IsBanned(result.player)) return Error(403, "this player is banned");
  json reply{{"player", result.player}, {"token", token}, {"name", result.name}};
  // A name that is taken does not undo the sign-in: the reply keeps the current name and adds
  // nameRefused, and the client can try another through Rename.
  if (chosen && chosen->name != result.name) {
    if (storage_.ChooseName(result.player, chosen->name, chosen->key, chosen->lookalikeKey))
      reply["name"] = chosen->name;
    else
      reply["nameRefused"] = "taken";
  }
  return Reply(result.created ? 201 : 200, reply);
}

// The day the daily boards begin, in milliseconds. With no player yet it is the present moment,
// which is not cached, so the real day is picked up once someone signs in.
std::int64_t Api::FirstDay() {
  // The first player's day never changes once there is one.
  if (std::int64_t known = firstDay_; known > 0) return known;
  std::optional<std::int64_t> first = storage_.FirstPlayerCreated();
  if (!first) return clock_();
  firstDay_ = *first;
  return *first;
}

// The storage calls back for each name that has no key, as names are compared by that key when one
// is chosen.
void Api::FillLookalikeKeys() {
  std::int64_t filled = storage_.FillLookalikeKeys([](const std::string& name) { return account::LookalikeKey(name); });
  if (filled > 0) log_("gave " + std::to_string(filled) + " chosen names their lookalike keys");
}

// Used by SignIn and Rename alike, so both hold a name to the same rules. `refused` is set only
// when none is returned.
std::optional<account::CheckedName> Api::CheckedChosenName(const std::string& text, Response& refused) const {
  account::CheckedName checked = account::CheckName(text);
  std::string refusal = account::RefusalOf(checked, blocklist_);
  if (!refusal.empty()) {
    refused = Error(400, refusal);
    return std::nullopt;
  }
  return checked;
}

Response Api::Rename(const Request& request, std::int64_t player) {
  std::optional<json> body = JsonObject(request.body);
  if (!body) return Error(400, "body: a JSON object required");
  auto name = body->find("name");
  if (name == body->end() || !name->is_string()) return Error(400, "name: a text required");
  Response refused;
  std::optional<account::CheckedName> chosen = CheckedChosenName(name->get_ref<const std::string&>(), refused);
  if (!chosen) return refused;
  // Here the name is the whole request, so a taken one is a 409, where SignIn still succeeds.
  if (!storage_.ChooseName(player, chosen->name, chosen->key, chosen->lookalikeKey)) return Error(409, "taken");
  return Reply(200, json{{"player", player}, {"name", chosen->name}});
}

// The hash is taken of the normal form because Claim normalises what was typed before hashing it.
// "ABCD-EFGH-JKMN-PQRS" is hashed without its dashes; hashed as shown, it would match no claim.
Response Api::NewTransferCode(std::int64_t player) {
  std::string code = account::NewTransferCode();
  const std::int64_t now = clock_();
  std::int64_t expires = now + settings_.transfer_code_hours * 3600 * 1000;
  storage_.SetTransferCode(player, crypto::Sha256Hex(account::NormalTransferCode(code)), expires, now);
  return Reply(201, json{{"code", code}, {"expires", utc::Iso8601(expires)}});
}

Response Api::Claim(const Request& request) {
  double now = double(clock_()) / 1000;
  // Charged before the body is read, so a malformed attempt costs as much as a wrong code.
  double wait = TakeLimit(claimsPerAddress_, "c:" + LimitKey(request.remoteAddress), settings_.rate_claim_per_address,
                          settings_.burst_claim_per_address, now);
  if (wait > 0) {
    metrics_.RateLimited("claim");
    return TooMany(wait, "to try codes from this address");
  }
  std::optional<json> body = JsonObject(request.body);
  if (!body) return Error(400, "body: a JSON object required");
  auto code = body->find("code");
  // A missing code, one that is no text and one of the wrong form all end as the empty string and
  // share one answer.
  std::string normal = code != body->end() && code->is_string()
                           ? account::NormalTransferCode(code->get_ref<const std::string&>())
                           : std::string();
  if (normal.empty()) return Error(400, "code: 16 letters and digits, as shown (ABCD-EFGH-JKMN-PQRS)");
  auto device = body->find("device");
  if (device == body->end() || !device->is_string() || !validation::IsDeviceKey(device->get_ref<const std::string&>()))
    return Error(400, "device: 16 to 128 printable ASCII characters required");
  TransferClaim claim;
  claim.deviceHash = crypto::Sha256Hex(device->get_ref<const std::string&>());
  if (!account::IsStrongDeviceKey(device->get_ref<const std::string&>()) && !storage_.KnowsDevice(claim.deviceHash))
    return Error(400, WeakDeviceKey);
  auto others = body->find("signOutOthers");
  if (others != body->end() && !others->is_boolean()) return Error(400, "signOutOthers: true or false");
  // Left out, it means false: the player's other devices stay signed in.
  claim.signOutOthers = others != body->end() && others->get<bool>();
  std::string token = crypto::NewToken();
  claim.codeHash = crypto::Sha256Hex(normal);
  claim.tokenHash = crypto::Sha256Hex(token);
  claim.tokensKept = settings_.tokens_per_player;
  claim.now = clock_();
  std::optional<SignInResult> result = storage_.ClaimTransfer(claim);
  // The three cases share one answer, so the reply does not tell a used code from one that never
  // existed.
  if (!result) return Error(404, "code: unknown, used or expired");
  requestPlayer = result->player;
  // The token is left out of a banned player's answer.
  if (result->banned) return Error(403, "this player is banned");
  return Reply(200, json{{"player", result->player}, {"token", token}, {"name", result->name}});
}

Response Api::LoadSave(std::int64_t player, const std::string& name) {
  std::optional<SaveRecord> save = storage_.LoadSave(player, name);
  if (!save) return Error(404, "no saved game of that name");
  return Reply(200, json{{"version", save->version},
                         {"bytes", save->bytesBase64},
                         {"playedMinutes", save->playedMinutes},
                         {"modified", utc::Iso8601(save->modified)}});
}

// Stores the game even when a newer version is already there, and tells the client what it
// replaced. Nothing is written until the form, the size and both quotas have passed.
Response Api::StoreSave(const Request& request, std::int64_t player, const std::string& name) {
  std::optional<json> body = JsonObject(request.body);
  if (!body) return Error(400, "body: a JSON object required");
  SaveWrite write{player, name};
  // Half the type's maximum as the bound means that adding 1 to the version cannot overflow.
  if (!WholeNumber(*body, "baseVersion", std::numeric_limits<std::int64_t>::max() / 2, write.baseVersion))
    return Error(400, "baseVersion: a whole number from 0 required");
  if (!WholeNumber(*body, "playedMinutes", settings_.played_minutes_limit, write.playedMinutes))
    return Error(400, "playedMinutes: a whole number from 0 to " + std::to_string(settings_.played_minutes_limit) +
                          " required");
  auto bytes = body->find("bytes");
  if (bytes == body->end() || !bytes->is_string()) return Error(400, "bytes: a base64 string required");
  std::optional<std::string> decoded = text::DecodeBase64(bytes->get_ref<const std::string&>());
  if (!decoded) return Error(400, "bytes: not standard base64");
  // The limits count decoded bytes; the base64 text is about a third longer, 4 characters for 3
  // bytes.
  if (std::int64_t(decoded->size()) > settings_.save_bytes_limit)
    return Error(413, "bytes: more than " + std::to_string(settings_.save_bytes_limit) + " bytes");
  SaveUsage others = storage_.SavesOf(player, name);
  // The usage leaves out the save being written, so overwriting does not count it twice: with a
  // limit of 10 and 9 other saves, 9 + 1 still fits, whether this one is new or not.
  if (others.count + 1 > settings_.saves_per_player) {
    metrics_.QuotaRefused("saves_count");
    return Error(403, "saves: at most " + std::to_string(settings_.saves_per_player) + " saved games per player");
  }
  if (others.bytes + std::int64_t(decoded->size()) > settings_.save_total_bytes_per_player) {
    metrics_.QuotaRefused("saves_bytes");
    return Error(413, "saves: at most " + std::to_string(settings_.save_total_bytes_per_player) +
                          " bytes in all per player");
  }
  write.bytesBase64 = bytes->get<std::string>();
  write.now = clock_();
  SaveWriteResult result = storage_.StoreSave(write);
  // If the client built on version 3 and the storage held 5, replacedNewer is true and
  // replacedVersion is 5; if the storage still held 3, it is false.
  json reply{{"version", result.version}, {"replacedNewer", result.replacedVersion > write.baseVersion}};
  if (result.replacedVersion > write.baseVersion) reply["replacedVersion"] = result.replacedVersion;
  return Reply(200, reply);
}

// For refusals that are the replay's own fault. Remembering the hash turns the same text away
// later without reading it, and adds to the refusals that SenderHeldBack counts. A refusal that
// may not hold another time, or for another sender, goes through Count alone.
Response Api::Refuse(const char* reason, int status, const std::string& message, const std::string& hash,
                     std::int64_t player) {
  storage_.RememberRefused(hash, player, clock_());
  return Count(reason, Error(status, message));
}

Response Api::Count(const char* reason, Response refusal) {
  metrics_.RunRefused(reason);
  return refusal;
}

// The sender's own repeat is a harmless 409; another player's game is a 403.
Response Api::Repeated(std::int64_t owner, std::int64_t player) {
  if (owner == player) return Count("duplicate", Error(409, "replay already accepted"));
  return Count("another_players_game", Error(403, "this game was sent by another player"));
}

// Called by HandleHead with what the headers announce, and by PostRun with the digest it computed
// and no game key. None means the upload is not known and has to be looked at further.
std::optional<Response> Api::KnownUpload(const std::string& hash, const std::string& gameKey, std::int64_t player) {
  if (!hash.empty()) {
    // An upload that is still held can tell how it stands; failing that, the text's owner alone
    // decides between the two repeats.
    if (std::optional<Upload> sent = storage_.UploadOfText(hash)) return SentBefore(*sent, player);
    if (std::optional<std::int64_t> owner = storage_.UploadOwner(hash)) return Repeated(*owner, player);
  }
  if (gameKey.empty()) return std::nullopt;
  // A game is looked up where the body's reading would: after the sender's refusals slowed it.
  if (std::optional<Response> held = SenderHeldBack(player, clock_())) return held;
  if (!hash.empty() && storage_.WasRefused(hash)) return Count("refused_before", Error(422, "replay: refused before"));
  if (std::optional<std::int64_t> owner = storage_.GameOwner(gameKey)) return Repeated(*owner, player);
  return std::nullopt;
}

std::optional<Response> Api::SenderHeldBack(std::int64_t player, std::int64_t now) {
  // A player whose replays were refused lately waits longer after each one, then waits out the window.
  Refusals refused = storage_.RefusalsSince(player, now - settings_.refusal_window_seconds * 1000);
  // Past the higher threshold the player waits until a whole window has gone by since the last
  // refusal.
  if (refused.count >= settings_.refusals_stopped)
    return Count("sender_stopped", TooMany(double(refused.last + settings_.refusal_window_seconds * 1000 - now) / 1000,
                                           "refused replays from this player"));
  if (refused.count >= settings_.refusals_slowed) {
    // The wait grows with the square of the count: 3 refusals hold the sender back for 9 seconds
    // after the last one, 5 for 25 seconds.
    std::int64_t waitMs = refused.count * refused.count * 1000;
    if (now < refused.last + waitMs)
      return Count("sender_slowed",
                   TooMany(double(refused.last + waitMs - now) / 1000, "refused replays from this player"));
  }
  return std::nullopt;
}

// Takes an upload as far as the queue without playing it. The checks run from cheap to costly:
// digest lookups, the sender's record, reading the text, the ticket's rules, and last the room in
// the queue.
Response Api::PostRun(const Request& request, std::int64_t player) {
  std::int64_t now = clock_();
  // A text sent before is known by its digest, before it is read and before the sender's refusals are
  // counted: its own sender is told how it stands (a client's retry of an answer it lost), another player
  // that it is taken. It costs a digest and a lookup.
  std::string hash = crypto::Sha256Hex(request.body);
  if (std::optional<Response> known = KnownUpload(hash, "", player)) return std::move(*known);
  if (std::optional<Response> held = SenderHeldBack(player, now)) return std::move(*held);
  // Not remembered a second time, so repeating a refused text does not lengthen the sender's wait.
  if (storage_.WasRefused(hash)) return Count("refused_before", Error(422, "replay: refused before"));

  std::variant<ReadRun, std::string> read = verifier_.Read(request.body);
  if (auto* why = std::get_if<std::string>(&read)) return Refuse("unreadable", 422, "replay: " + *why, hash, player);
  ReadRun& run = std::get<ReadRun>(read);
  if (run.ticks > settings_.tick_cap)
    return Refuse("too_long", 413, "replay longer than " + std::to_string(settings_.tick_cap) + " ticks", hash, player);
  // The same game whoever sends it and whatever ticket it carries: the first sender keeps it (waiting or
  // accepted).
  if (std::optional<std::int64_t> owner = storage_.GameOwner(run.gameKey)) return Repeated(*owner, player);
  Response refusal;
  std::optional<Ticket> ticket;
  std::string extends;
  // On false the refusal is already filled in and counted. On true `ticket` is set if the run
  // names one, which the priority below relies on.
  if (!Admissible(run, hash, player, now, refusal, ticket, extends)) return refusal;

  // Runs that can rank go first, a fresh ticket's first of all; a run that ranks nowhere waits for every
  // other one.
  std::string why = WhyUnranked(ticket, run, now);
  Upload upload;
  // Lower numbers go first. If verify_fresh_seconds were 60, a run that can rank would get 0 with
  // a ticket 45 seconds old and 1 with one 90 seconds old or with no ticket; a run that cannot
  // rank gets 2.
  upload.priority = !why.empty() ? 2 : ticket && now - ticket->issued <= settings_.verify_fresh_seconds * 1000 ? 0 : 1;
  // The queue's room and the sender's verification time are spent before the upload is queued: a flood
  // is turned away at the door, and a full queue counts against its sender as a refusal would.
  // A run counts the room taken by those that go before it or with it: a flood of runs that rank nowhere
  // never fills the queue for a fresh ticket's run.
  QueueLoad load = storage_.LoadOfQueue(player, now - 60 * 1000, upload.priority);
  if (load.waiting >= settings_.verify_queue) {
    // The random part makes a key that no replay's digest can equal: the refusal counts against
    // the sender, but the text itself stays welcome later.
    storage_.RememberRefused("queue-full:" + crypto::Sha256Hex(crypto::RandomBytes(16)), player, now);
    Response busy = Count("queue_full", Error(503, "verification queue full"));
    busy.headers.emplace_back("Retry-After", "5");
    return busy;
  }
  // The player's ticks of the last 60 seconds plus this run's, turned into seconds: at 50
  // microseconds a tick, 36000 ticks claim 1.8 seconds.
  double claimed = double(load.playerTicks + run.ticks) * double(settings_.verify_tick_micros) / 1e6;
  // A player with nothing counted in that minute passes whatever the run's length, or a run above
  // the budget could never be sent. The wait is the run's share of the budget out of 60 seconds: 5
  // seconds' work against a budget of 20 waits 15, and never more than 60.
  if (load.playerTicks > 0 && claimed > double(settings_.verify_budget_seconds))
    return Count("over_budget", TooMany(60 * std::min(1.0, double(run.ticks) * double(settings_.verify_tick_micros) /
                                                               1e6 / double(settings_.verify_budget_seconds)),
                                        "verification time for this player"));
  upload.id = crypto::Sha256Hex(crypto::RandomBytes(16)).substr(0, 32);
  upload.player = player;
  upload.uploadHash = hash;
  upload.gameKey = run.gameKey;
  upload.replay = Compressed(request.body);
  upload.ticks = run.ticks;
  upload.queued = now;
  // An empty result stands for failed compression; the exception becomes a 500 in Guarded, and
  // nothing has been queued.
  if (upload.replay.empty()) throw std::runtime_error("a replay could not be compressed");
  // The lookups above and this insert are separate steps, so the storage has the last word on
  // duplicates.
  if (!storage_.QueueUpload(upload)) {
    // The same text or game arrived from another request a moment ago.
    if (std::optional<Upload> sent = storage_.UploadOfText(hash)) return SentBefore(*sent, player);
    if (std::optional<std::int64_t> owner = storage_.GameOwner(run.gameKey)) return Repeated(*owner, player);
    return Count("duplicate", Error(409, "replay already accepted"));
  }
  metrics_.RunQueued();
  // Called after the upload is stored, so whoever it wakes can find it.
  if (queued_) queued_();
  return UploadAnswer(upload);
}

// Decides whether a run may be played at all; whether it ranks is left to WhyUnranked. PostRun
// passes the present time as `now`, Verify the time of arrival, so waiting in the queue neither
// helps nor hurts a run. On false `refusal` holds the answer; on true `ticket` is set if the run
// names one, and `extends` if it takes over that ticket's earlier run.
bool Api::Admissible(const ReadRun& run, const std::string& hash, std::int64_t player, std::int64_t now,
                     Response& refusal, std::optional<Ticket>& ticket, std::string& extends) {
  auto refuse = [&](Response r) {
    refusal = std::move(r);
    return false;
  };
  if (run.game != verifier_.GameVersion()) {
    // Not a forgery and not this server's fault: the game was recorded by another version, which this server
    // cannot play. The client is told which version the server plays, so it can offer the player an update.
    metrics_.RunRefused("other_version");
    return refuse(
        Reply(422, json{{"error", "replay of game version \"" + run.game + "\": this server plays version \"" +
                                      verifier_.GameVersion() + "\" only"},
                        {"code", "other_version"},
                        {"gameVersion", verifier_.GameVersion()}}));
  }
  if (!storage_.KnowsDocuments(run.documentsHash))
    return refuse(Refuse("unknown_documents", 422, "replay: documents this server never served", hash, player));
  // Every game starts at level 1 with the starting steps and at most one gift.
  if (run.startLevel != 1) return refuse(Refuse("start_level", 422, "replay: a game starts at level 1", hash, player));
  if (std::find(run.budgets.begin(), run.budgets.end(), run.budget) == run.budgets.end())
    return refuse(Refuse("budget", 422,
                         "replay: a budget of " + std::to_string(run.budget) + " steps no game starts with", hash,
                         player));
  // Without a ticket there is no seed, day or issue time to hold the run to, so the remaining
  // checks do not apply.
  if (run.ticket.empty()) return true;
  ticket = storage_.FindTicket(run.ticket);
  if (!ticket) return refuse(Refuse("unknown_ticket", 422, "replay: a ticket this server never issued", hash, player));
  // Counted but not remembered: a remembered hash is refused whoever sends it, and the ticket's
  // own player may still send this text.
  if (ticket->player != player)
    return refuse(Count("foreign_ticket", Error(403, "the ticket belongs to another player")));
  // A game sent at its game-over board and then revived comes again, longer: the longer game takes the
  // ticket over from the one it extends, so the player's game is ranked once, as far as it went.
  if (ticket->used) {
    // Without the longer game, a used ticket makes the run a duplicate. `extends` names the run it
    // replaces, which Verify passes on to RecordRun.
    if (!ExtendsRunOf(*ticket, run)) return refuse(Count("duplicate", Error(409, "replay already accepted")));
    extends = ticket->runKey;
  }
  if (run.seed != ticket->seed)
    return refuse(Refuse("ticket_seed", 422, "replay: not the ticket's seed", hash, player));
  // The day's game is the same game for everyone: the starting steps, no gift.
  if (!ticket->daily.empty() && run.budget != run.budgets.front())
    return refuse(Refuse("daily_budget", 422,
                         "replay: a daily game starts with " + std::to_string(run.budgets.front()) + " steps, no gift",
                         hash, player));
  if (run.documentsHash != ticket->documentsHash)
    return refuse(Refuse("ticket_documents", 422, "replay: not the ticket's documents", hash, player));
  // The game cannot have run faster than the clock since the server issued it, paused stretches included:
  // every tick of a replay costs its verification, whatever the game did in it.
  std::int64_t most = (now - ticket->issued) * 60 / 1000 + settings_.ticket_slack_seconds * 60;
  // The game's clock is 60 ticks a second. For a ticket issued 100 seconds ago and a slack of 30,
  // the most is 6000 + 1800 = 7800 ticks. Multiplying before dividing keeps the part of a second.
  if (run.ticks > most)
    return refuse(Refuse("too_fast", 422,
                         "replay: " + std::to_string(run.ticks) + " ticks, more than the " + std::to_string(most) +
                             " the time since its ticket was issued allows",
                         hash, player));
  return true;
}

// An empty text means the run can rank; otherwise the first reason that applies is returned. `at`
// is the arrival time in both calls, so a run does not lose its rank by waiting for a worker.
std::string Api::WhyUnranked(const std::optional<Ticket>& ticket, const ReadRun& run, std::int64_t at) const {
  if (!ticket) return settings_.untimed_runs_ranked == 0 ? "played without a ticket from the server" : "";
  // A gift's steps rank only as the server granted them with the ticket: a gift claimed offline plays and is
  // kept, but the server cannot tell it from a forged budget.
  std::int64_t giftSteps = run.budgets.empty() ? 0 : run.budget - run.budgets.front();
  // The first budget is the plain start, so the gift is what lies above it: a budget of 130 over a
  // start of 100 needs a ticket whose gift is 30. A run that left its gift unused has 0 here and
  // passes.
  if (giftSteps > 0 && giftSteps != ticket->gift) return "its gift was not one the server granted with its ticket";
  if (ticket->voided)
    return "its ticket was voided: newer tickets were taken, or too many tickets went unused in a day";
  if (at - ticket->issued > settings_.ticket_days * 24 * 3600 * 1000)
    return "sent more than " + std::to_string(settings_.ticket_days) + " days after its ticket was issued";
  if (!ticket->daily.empty() && !ticket->rankedDaily) return "a practice game: the day's ranked attempt was the first";
  if (!ticket->daily.empty() && at > DailyCloses(ticket->daily))
    return "the daily board of " + ticket->daily + " has closed";
  return {};
}

// The sender gets the upload's own answer. Another player learns only that the game is taken,
// while it waits or once accepted, or that the text was refused.
Response Api::SentBefore(const Upload& upload, std::int64_t player) {
  if (upload.player == player) return UploadAnswer(upload);
  if (upload.done == 0 || upload.status == 200) return Repeated(upload.player, player);
  return Count("refused_before", Error(422, "replay: refused before"));
}

// Answers for an upload in any state: 202 while it waits, the stored refusal as it was written, or
// the stored result with ranks read afresh.
Response Api::UploadAnswer(const Upload& upload) {
  if (upload.done == 0) {
    json reply{{"run", upload.id},
               {"state", upload.leaseUntil > clock_() ? "verifying" : "queued"},
               {"result", "/v1/runs/" + upload.id}};
    Response waiting = Reply(202, reply);
    waiting.headers.emplace_back("Location", "/v1/runs/" + upload.id);
    waiting.headers.emplace_back("Retry-After", "1");
    return waiting;
  }
  if (upload.status != 200) return Response{upload.status, upload.answer};
  // The ranks are the player's now, read from the boards: the answer holds what the run was.
  json reply = json::parse(upload.answer, nullptr, false);
  if (!reply.is_object()) return Response{upload.status, upload.answer};
  json ranks = json::object(), today = json::object();
  if (reply.value("ranked", false)) {
    std::string daily = reply.contains("daily") ? reply["daily"].value("day", "") : "";
    // Called only for the boards and periods a run counts on, so the score and level are given as
    // 0.
    for (const RaisedBest& raised : BoardsRaised(0, 0, reply.value("day", ""), daily)) {
      // One entry is the least to ask for; only the player's own place, `me`, is used.
      BoardQuery query{raised.board, raised.period, 1};
      query.player = upload.player;
      BoardPage page = storage_.ReadBoard(query);
      // Rank 0 says that the player is not on that board.
      std::int64_t rank = page.me ? page.me->rank : 0;
      if (raised.board == "daily")
        reply["daily"]["rank"] = rank;
      else
        (raised.period == "all" ? ranks : today)[raised.board] = rank;
    }
  }
  reply["ranks"] = ranks;
  reply["ranksToday"] = today;
  reply["run"] = upload.id;
  return Reply(200, reply);
}

Response Api::RunResult(const std::string& id, std::int64_t player) {
  std::optional<Upload> upload = storage_.FindUpload(id);
  // Another player's run gets the same 404 as an id that does not exist.
  if (!upload || upload->player != player) return Error(404, "no such run");
  return UploadAnswer(*upload);
}

// Unlike RunResult it checks no owner, so the caller must already be entitled to the answer.
Response Api::AnswerOfUpload(const std::string& id) {
  std::optional<Upload> upload = storage_.FindUpload(id);
  if (!upload) return Error(404, "no such run");
  return UploadAnswer(*upload);
}

// Reads the replay kept for the ticket's run and compares it with the new one; neither is played
// for this. Anything that cannot be fetched, unpacked or read counts as "does not extend".
bool Api::ExtendsRunOf(const Ticket& ticket, const ReadRun& run) {
  if (ticket.runKey.empty()) return false;
  std::optional<std::string> kept = storage_.KeptReplayOf(ticket.runKey);
  std::optional<std::string> text = kept ? Uncompressed(*kept, std::size_t(settings_.replay_body_limit)) : std::nullopt;
  if (!text) return false; // its replay is gone: the ticket stays used
  std::variant<ReadRun, std::string> earlier = verifier_.Read(*text);
  const ReadRun* read = std::get_if<ReadRun>(&earlier);
  return read && verifier_.Extends(*read, run);
}

// Handles one upload and returns true, or false when none of the allowed priorities is waiting, so
// a worker can call it in a loop and rest on false. The lease covers a worker that dies: once it
// runs out, the upload can be taken again.
bool Api::VerifyNext(std::int64_t mostPriority) {
  std::int64_t now = clock_();
  std::optional<Upload> upload = storage_.TakeUpload(now, settings_.verify_lease_seconds * 1000, mostPriority);
  if (!upload) return false;
  if (upload->attempts > 1) metrics_.LeaseExpired();
  Response answer = Verify(*upload);
  // An accepted run is not finished here, because RecordRun received the upload's id and answer
  // together with the run.
  if (answer.status != 200) storage_.FinishUpload(upload->id, answer.status, answer.body, clock_());
  return true;
}

Response Api::Verify(const Upload& upload) {
  const std::int64_t player = upload.player;
  const std::string& hash = upload.uploadHash;
  // The count includes this attempt: with verify_attempts at 3, the fourth taking gives up.
  // Otherwise a replay that brings its worker down each time would come back forever.
  if (upload.attempts > settings_.verify_attempts)
    return Count("could_not_be_played", Error(422, "replay does not verify: could not be played"));
  std::optional<std::string> text = Uncompressed(upload.replay, std::size_t(settings_.replay_body_limit));
  if (!text) return Count("could_not_be_played", Error(422, "replay does not verify: could not be played"));
  std::variant<ReadRun, std::string> read = verifier_.Read(*text);
  if (auto* why = std::get_if<std::string>(&read)) return Refuse("unreadable", 422, "replay: " + *why, hash, player);
  ReadRun& run = std::get<ReadRun>(read);
  // Checked again as the queue holds it now: a run of the same ticket may have been accepted meanwhile
  // (the game this one revives, or the same game sent twice).
  Response refusal;
  std::optional<Ticket> ticket;
  std::string extends;
  // RunOwner and not GameOwner as in PostRun: GameOwner also finds waiting uploads, and this one
  // would then be a duplicate of itself.
  std::optional<std::int64_t> owner = storage_.RunOwner(run.gameKey);
  if (owner) return Repeated(*owner, player);
  if (!Admissible(run, hash, player, upload.queued, refusal, ticket, extends)) return refusal;

  std::variant<PlayedRun, std::string> outcome;
  // Not below 0, in case the wall clock was set back since the upload was queued. The playing time
  // is taken from the steady clock, which such a change does not touch.
  double waited = double(std::max<std::int64_t>(0, clock_() - upload.queued)) / 1000;
  auto started = std::chrono::steady_clock::now();
  try {
    outcome = verifier_.Play(run);
  } catch (const std::exception& e) {
    if (log_) log_(std::string("verifier: ") + e.what());
    // An exception while playing is treated like a replay that fails: the text reaches Refuse
    // below and is remembered.
    outcome = std::string("could not be played");
  }
  metrics_.Verified(waited, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  if (auto* why = std::get_if<std::string>(&outcome))
    return Refuse("does_not_verify", 422, "replay does not verify: " + *why, hash, player);
  const PlayedRun& computed = std::get<PlayedRun>(outcome);
  // The result the client claims must equal the played one in full; a replay that plays through
  // but claims something else is refused.
  if (!(computed.result == run.claimed))
    return Refuse("result_differs", 422, "replay does not verify: its result differs from the game's", hash, player);

  std::int64_t now = clock_();
  RunRecord record{
      player, run.gameKey, run.documentsHash, computed.reportedScore, computed.levelSetUp, computed.result.ticks};
  record.now = now;
  record.uploadHash = hash;
  record.extends = extends;
  record.countRanks = false; // the answer reads them from the boards when it is asked for
  // Whether it ranks is decided as of its arrival: a run sent before its board closed counts, however long
  // it waited for a worker.
  std::string why = WhyUnranked(ticket, run, upload.queued);
  if (ticket) {
    record.ticket = ticket->id;
    // The run counts for the day its ticket was issued, so a game begun before midnight UTC and
    // sent after it stays on the earlier day.
    record.day = utc::Day(ticket->issued);
    if (why.empty() && !ticket->daily.empty()) record.daily = ticket->daily;
  } else {
    record.day = utc::Day(upload.queued);
  }
  record.ranked = why.empty();
  json reply{{"score", computed.result.score},
             {"level", computed.result.level},
             {"steps", computed.result.steps},
             {"ticks", computed.result.ticks},
             {"ranked", record.ranked},
             {"rankedScore", computed.reportedScore},
             {"rankedLevel", computed.levelSetUp},
             {"day", record.day}};
  if (!record.daily.empty()) reply["daily"] = {{"day", record.daily}};
  if (!record.ranked) reply["why"] = why;
  // Upload and answer travel with the run, so that recording the run also settles its upload.
  record.upload = upload.id;
  record.answer = reply.dump();
  RunRecordResult stored = storage_.RecordRun(record);
  // Another worker may have recorded the same game since RunOwner was asked.
  if (stored.duplicate) return Count("duplicate", Error(409, "replay already accepted"));
  metrics_.RunAccepted();
  KeepReplay(upload.replay, record);
  return Reply(200, reply);
}

// Offers a fresh seed and the present documents, but takes what the storage returns: once a day
// has its game, every caller gets that one.
DailyGame Api::TodaysGame(const std::string& day) {
  return storage_.DailyGameOf(DailyGame{day, RandomSeed(), servedDocuments_}, clock_());
}

// The close comes some hours after the day's end: with daily_close_hours at 2, a day's board
// closes at 02:00 UTC on the day after.
std::int64_t Api::DailyCloses(const std::string& day) const {
  // Every day here was checked or written by the server: one that is not a day fails the request (value()).
  return utc::DayStart(day).value() + (24 + settings_.daily_close_hours) * 3600 * 1000;
}

Response Api::Daily() {
  // No seed: the day's game comes with the player's ticket of it, so nobody rehearses it before their
  // ranked attempt, and practice tickets of the day come only once that attempt has arrived.
  DailyGame game = TodaysGame(utc::Day(clock_()));
  return Reply(
      200, json{{"day", game.day}, {"documents", game.documentsHash}, {"closes", utc::Iso8601(DailyCloses(game.day))}});
}

Response Api::IssueGame(const Request& request, std::int64_t player) {
  std::int64_t now = clock_();
  TicketIssue issue;
  Ticket& ticket = issue.ticket;
  ticket.id = crypto::Sha256Hex(crypto::RandomBytes(16)).substr(0, 32);
  ticket.player = player;
  ticket.issued = now;
  ticket.seed = RandomSeed();
  ticket.documentsHash = servedDocuments_;
  // An empty or blank body asks for a plain game, with no gift and not the daily one.
  if (request.body.find_first_not_of(" \t\r\n") != std::string::npos) {
    std::optional<json> body = JsonObject(request.body);
    if (!body) return Error(400, "body: a JSON object, or none");
    auto gift = body->find("gift");
    if (gift != body->end() && !gift->is_boolean()) return Error(400, "gift: true or false");
    if (gift != body->end() && gift->get<bool>()) {
      // The server draws the gift, as the game's gift box would, from the sizes of the documents it serves.
      json config = json::parse(documents_.Find("config").value_or("{}"), nullptr, false);
      std::vector<std::int64_t> sizes;
      if (config.is_object() && config.contains("gift") && config["gift"].is_array())
        for (const json& size : config["gift"])
          if (size.is_number_integer() && size.get<std::int64_t>() > 0) sizes.push_back(size.get<std::int64_t>());
      // With no usable sizes in the document the gift stays 0. It is only a proposal, since the
      // storage decides whether one is due.
      if (!sizes.empty()) ticket.gift = sizes[RandomSeed() % sizes.size()];
      // Gifts are spaced by gift_seconds: the storage is told from when on an earlier gift stands
      // in the way.
      issue.giftSince = now - settings_.gift_seconds * 1000;
    }
    auto daily = body->find("daily");
    if (daily != body->end() && !daily->is_null()) {
      if (ticket.gift > 0) return Error(400, "gift: the daily game starts with no gift");
      std::string today = utc::Day(now);
      // Only the server's present UTC day is accepted, so a client cannot fetch the game of
      // another day.
      if (!daily->is_string() || daily->get_ref<const std::string&>() != today)
        return Error(400, "daily: today's day, " + today);
      DailyGame game = TodaysGame(today);
      ticket.daily = today;
      ticket.seed = game.seed;
      ticket.documentsHash = game.documentsHash;
    }
  }
  issue.unusedKept = settings_.tickets_unused_kept;
  issue.unusedPerDay = settings_.tickets_unused_per_day;
  issue.unusedSince = now - 24 * 3600 * 1000;
  // Noted from the request, because the issued ticket may come back with a gift of 0 and the reply
  // should still say so.
  const bool gifted = ticket.gift > 0 || issue.giftSince > 0;
  // The reply is built from the ticket the storage returns, not from the proposal, as the gift,
  // the voiding and the ranked attempt are settled there.
  Ticket issued = storage_.IssueTicket(issue);
  json reply{{"ticket", issued.id},
             {"seed", issued.seed},
             {"documents", issued.documentsHash},
             {"issued", utc::Iso8601(issued.issued)}};
  if (issued.daily.empty()) reply["ranked"] = !issued.voided;
  if (gifted) reply["gift"] = issued.gift; // 0: none is due yet
  if (!issued.daily.empty()) {
    reply["daily"] = issued.daily;
    reply["ranked"] = issued.rankedDaily;
    reply["closes"] = utc::Iso8601(DailyCloses(issued.daily));
  }
  return Reply(201, reply);
}

Response Api::ReadBoard(const Request& request, const std::string& board, const Caller& caller) {
  if (board != "score" && board != "level" && board != "daily")
    return Error(404, "no such leaderboard (score, level or daily)");
  BoardQuery query{board, "all", settings_.board_limit_default};
  auto param = [&](const char* name) -> const std::string* {
    auto found = request.query.find(name);
    return found == request.query.end() ? nullptr : &found->second;
  };
  if (board == "daily") {
    // The daily game's board of a day: today's unless another day is asked.
    const std::string* day = param("day");
    if (day) {
      // Only days of the game's life have boards: from the first player's day to tomorrow (a player ahead
      // of UTC). Any other day is refused before it reaches the storage or the rank index.
      std::optional<std::int64_t> start = utc::DayStart(*day);
      if (!start) return Error(400, "day: YYYY-MM-DD");
      const std::int64_t dayMillis = 24 * 3600 * 1000, now = clock_();
      std::int64_t tomorrow = *utc::DayStart(utc::Day(now)) + dayMillis;
      // Both ends are cut to the start of their day, so the first player's own day and tomorrow
      // are included whatever the hour.
      if (*start > tomorrow || *start < *utc::DayStart(utc::Day(FirstDay())))
        return Error(400, "day: from " + utc::Day(FirstDay()) + " to " + utc::Day(tomorrow));
    }
    query.period = day ? *day : utc::Day(clock_());
  } else if (const std::string* period = param("period")) {
    if (*period == "day")
      query.period = utc::Day(clock_());
    else if (*period != "all")
      return Error(400, "period: all or day");
  }
  if (const std::string* limit = param("limit")) {
    char* end = nullptr;
    long long value = std::strtoll(limit->c_str(), &end, 10);
    // strtoll stops at the first character it cannot use, so "10x" leaves `end` on the x and is
    // refused; a number too large for the type becomes its maximum and fails the upper bound.
    if (limit->empty() || *end != '\0' || value < 1 || value > settings_.board_limit_max)
      return Error(400, "limit: 1 to " + std::to_string(settings_.board_limit_max));
    query.limit = value;
  }
  if (const std::string* around = param("around")) {
    if (*around != "me") return Error(400, "around: me");
    query.aroundMe = true;
  }
  // Boards can be read without a token. One that is sent must be good, though: a bad token fails
  // the request rather than falling back to an anonymous view, and around=me without a token gets
  // the 401.
  if (caller.hasToken || query.aroundMe) {
    Response failure;
    query.player = Authenticate(caller, failure);
    if (!query.player) return failure;
  }
  BoardPage page = storage_.ReadBoard(query);
  json entries = json::array();
  for (const BoardEntry& e : page.entries)
    entries.push_back(
        {{"rank", e.rank}, {"player", e.player}, {"name", e.name}, {"score", e.value}, {"time", utc::Iso8601(e.time)}});
  // Stays null for an anonymous reader and for a player who has no place on the board.
  json me = nullptr;
  if (page.me)
    me = {{"rank", page.me->rank},
          {"score", page.me->value},
          {"name", page.me->name},
          {"time", utc::Iso8601(page.me->time)}};
  json reply{{"board", board}, {"period", query.period}, {"entries", entries}, {"me", me}};
  if (board == "daily") {
    reply["day"] = query.period;
    reply["closes"] = utc::Iso8601(DailyCloses(query.period));
  }
  return Reply(200, reply);
}

Response Api::Config(const std::string& key) {
  std::optional<std::string> text = documents_.Find(key);
  if (!text) return Error(404, "no such document");
  // Sent exactly as the documents hold it, without parsing it again.
  return Response{200, *text};
}

} // namespace pondle::server

namespace pondle::server {

void Api::KeepReplay(const std::string& compressed, const RunRecord& record) {
  // The run is recorded already: a replay that cannot be kept costs the operator's checks, not the run.
  try {
    storage_.KeepReplay(record.replayKey, compressed, record.now);
    std::int64_t last = replaysPruned_.load();
    constexpr std::int64_t Hour = 3600 * 1000;
    // At most one caller an hour clears old data: the exchange succeeds only for the thread that
    // still finds the old time. The time is set before the work, so a failed cleanup waits for the
    // next hour.
    if (record.now - last >= Hour && replaysPruned_.compare_exchange_strong(last, record.now)) {
      storage_.DropReplays(record.now - settings_.replay_retention_days * 24 * Hour);
      storage_.DropUploads(record.now - settings_.upload_answer_days * 24 * Hour);
    }
  } catch (const std::exception& e) {
    if (log_) log_(std::string("keeping a replay: ") + e.what());
  }
}

Response Api::Health() {
  // One storage check at a time: while one hangs, every caller waits on it rather than starting more.
  std::shared_future<std::string> check;
  {
    std::lock_guard lock(healthMutex_);
    // A valid future means a check is under way or its result has not been cleared yet; this
    // caller then joins it.
    if (!healthCheck_.valid()) {
      healthAsked_.emplace();
      healthCheck_ = healthAsked_->get_future().share();
      healthWake_.notify_one();
    }
    check = healthCheck_;
  }
  // The wait uses a copy of the future, outside the lock, so other callers can join and the
  // checker can finish meanwhile. After a timeout the check stays in place for the next caller.
  if (check.wait_for(std::chrono::milliseconds(settings_.health_timeout_ms)) != std::future_status::ready)
    return Reply(
        503, json{{"status", "unavailable"},
                  {"reason", "storage did not answer within " + std::to_string(settings_.health_timeout_ms) + " ms"}});
  {
    std::lock_guard lock(healthMutex_);
    // Clearing the finished check makes the next call start a new one. Another caller may have
    // done both already, so readiness is tested again: a newer check still running must not be
    // dropped.
    if (healthCheck_.valid() && healthCheck_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      healthCheck_ = {};
  }
  // The result is the failure's text, which goes to the log; the client is told only that the
  // storage is unavailable.
  if (!check.get().empty()) {
    if (log_) log_("health: storage: " + check.get());
    return Reply(503, json{{"status", "unavailable"}, {"reason", "storage unavailable"}});
  }
  // A disk that is full may still take the check's one row while every larger write fails: the latest
  // request that wrote failing on the storage within a minute says so too.
  if (lastWriteFailed_ > lastWriteServed_ && clock_() - lastWriteFailed_ < 60 * 1000)
    return Reply(503, json{{"status", "unavailable"}, {"reason", "storage refuses writes"}});
  return Reply(200, json{{"status", "ok"}});
}

} // namespace pondle::server
