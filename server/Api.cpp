#include "Api.h"
#include "Address.h"
#include "Crypto.h"
#include "Validation.h"
#include "text/Base64.h"
#include <chrono>
#include <cmath>
#include <future>
#include <nlohmann/json.hpp>
#include <zlib.h>

namespace pondle::server {

using nlohmann::json;

namespace {

Response Reply(int status, const json& body) { return Response{status, body.dump()}; }
Response Error(int status, const std::string& message) { return Reply(status, json{{"error", message}}); }

// Splits "/v1/saves/x" into {"v1", "saves", "x"}; an empty segment (a doubled or trailing slash) stays.
std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> out;
  if (path.empty() || path[0] != '/') return out;
  std::size_t start = 1;
  for (;;) {
    std::size_t slash = path.find('/', start);
    out.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) return out;
    start = slash + 1;
  }
}

// Reads a whole number member in [0, most]; false when it is missing, not a whole number or out of range.
bool WholeNumber(const json& body, const char* name, std::int64_t most, std::int64_t& out) {
  auto found = body.find(name);
  if (found == body.end() || !found->is_number_integer()) return false;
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

std::optional<json> JsonObject(const std::string& body) {
  json parsed = json::parse(body, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string GeneratedName() {
  std::string bytes = crypto::RandomBytes(2);
  unsigned number = (unsigned(std::uint8_t(bytes[0])) << 8 | std::uint8_t(bytes[1])) % 10000;
  char text[16];
  std::snprintf(text, sizeof text, "Frog %04u", number);
  return text;
}

constexpr const char* NoSuchPath = "no such path";

// A replay as it is kept with its run: zlib at the default level (a replay's JSON shrinks six- to ninefold).
std::string Compressed(const std::string& text) {
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                uLong(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

// The player a request named (by its token) or created, for the request log; requests run on one thread.
thread_local std::optional<std::int64_t> requestPlayer;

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

Api::Api(Storage& storage, RunVerifier& verifier, VerifyPool& pool, const ConfigDocuments& documents,
         const Settings& settings, std::vector<std::string> origins, Clock clock, LogLine log)
    : storage_(storage), verifier_(verifier), pool_(pool), documents_(documents), settings_(settings),
      origins_(std::move(origins)), clock_(std::move(clock)), log_(std::move(log)),
      perAddress_(settings.rate_per_address, settings.burst_per_address, std::size_t(settings.rate_tracked_keys)),
      perToken_(settings.rate_per_token, settings.burst_per_token, std::size_t(settings.rate_tracked_keys)),
      signInsPerAddress_(settings.rate_signin_per_address, settings.burst_signin_per_address,
                         std::size_t(settings.rate_tracked_keys)),
      newPlayers_(settings.new_players_per_address_hour, std::size_t(settings.rate_tracked_keys)) {
  metrics_.QueueDepth([this] { return pool_.Waiting(); });
}

void Api::RememberServedDocuments() {
  storage_.RememberDocuments(verifier_.DocumentsHash(documents_.All()), documents_.Bundle(), clock_());
}

bool Api::AllowedOrigin(const std::string& origin) const {
  for (const std::string& allowed : origins_)
    if (origin == allowed) return true;
  return false;
}

Response Api::Handle(const Request& request) {
  Caller caller;
  static const std::string Bearer = "Bearer ";
  if (!request.authorization.empty()) {
    caller.hasToken = true;
    if (request.authorization.rfind(Bearer, 0) == 0 && request.authorization.size() <= Bearer.size() + 256)
      caller.tokenHash = crypto::Sha256Hex(request.authorization.substr(Bearer.size()));
  }

  requestPlayer.reset();
  Response response;
  double now = double(clock_()) / 1000;
  double wait = perAddress_.Take("a:" + LimitKey(request.remoteAddress), now);
  if (wait == 0 && !caller.tokenHash.empty()) wait = perToken_.Take("t:" + caller.tokenHash, now);
  if (wait > 0) {
    metrics_.RateLimited(caller.tokenHash.empty() ? "address" : "token");
    response = TooMany(wait, caller.tokenHash.empty() ? "from this address" : "for this player");
  } else if (request.method == "GET" && request.path == "/metrics") {
    response = Response{200, metrics_.Render(), "text/plain; version=0.0.4"};
  } else if (request.method == "OPTIONS") {
    response.status = 204;
    if (AllowedOrigin(request.origin)) {
      response.headers.emplace_back("Access-Control-Allow-Methods", "GET, PUT, POST, OPTIONS");
      response.headers.emplace_back("Access-Control-Allow-Headers", "Authorization, Content-Type");
      response.headers.emplace_back("Access-Control-Max-Age", "600");
    }
  } else {
    try {
      response = Route(request, caller);
    } catch (const StorageError& e) {
      if (log_) log_(std::string("storage: ") + e.what());
      metrics_.StorageError();
      response = Error(503, "storage unavailable");
      response.headers.emplace_back("Retry-After", "1");
    } catch (const std::exception& e) {
      if (log_) log_(std::string("internal: ") + e.what());
      response = Error(500, "internal error");
    }
  }
  if (!request.origin.empty() && AllowedOrigin(request.origin)) {
    response.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
    response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After, X-Request-Id");
  }
  // Whether the answer carries the CORS headers depends on the Origin: a cache must keep them apart.
  response.headers.emplace_back("Vary", "Origin");
  bool unmatched = response.status == 404 && response.body == json{{"error", NoSuchPath}}.dump();
  response.route = unmatched ? "unmatched" : RoutePattern(request.path);
  response.player = requestPlayer;
  return response;
}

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
  if (what == "config" && parts.size() == 3 && method == "GET") {
    const std::string& file = parts[2];
    if (file.size() > 5 && file.compare(file.size() - 5, 5, ".json") == 0)
      return Config(file.substr(0, file.size() - 5));
    return Error(404, "no such document");
  }
  if (what == "leaderboards" && parts.size() == 3 && method == "GET") return ReadBoard(request, parts[2], caller);

  bool save = what == "saves" && parts.size() == 3 && (method == "GET" || method == "PUT");
  bool run = what == "runs" && parts.size() == 2 && method == "POST";
  if (!save && !run) return Error(404, NoSuchPath);
  if (save && !validation::IsSaveName(parts[2])) return Error(400, "save name: 1 to 64 of A-Z a-z 0-9 . _ -");
  Response failure;
  std::optional<std::int64_t> player = Authenticate(caller, failure);
  if (!player) return failure;
  if (run) return PostRun(request, *player);
  return method == "GET" ? LoadSave(*player, parts[2]) : StoreSave(request, *player, parts[2]);
}

std::optional<std::int64_t> Api::Authenticate(const Caller& caller, Response& failure) {
  if (!caller.hasToken) {
    failure = Error(401, "Authorization: Bearer token required");
    return std::nullopt;
  }
  std::optional<std::int64_t> player;
  if (!caller.tokenHash.empty()) player = storage_.PlayerOf(caller.tokenHash);
  // Only a refused token costs the second look: a banned player's requests (its uploads too) are a 403,
  // which its client takes as final, where a 401 would have it sign in and try again.
  if (!player)
    failure = !caller.tokenHash.empty() && storage_.IsBannedToken(caller.tokenHash)
                  ? Error(403, "this player is banned")
                  : Error(401, "unknown or revoked token");
  requestPlayer = player;
  return player;
}

Response Api::SignIn(const Request& request) {
  double wait = signInsPerAddress_.Take("s:" + LimitKey(request.remoteAddress), double(clock_()) / 1000);
  if (wait > 0) {
    metrics_.RateLimited("signin");
    return TooMany(wait, "to sign in from this address");
  }
  std::optional<json> body = JsonObject(request.body);
  if (!body) return Error(400, "body: a JSON object required");
  auto device = body->find("device");
  if (device == body->end() || !device->is_string() || !validation::IsDeviceKey(device->get_ref<const std::string&>()))
    return Error(400, "device: 16 to 128 printable ASCII characters required");
  SignInRequest signIn;
  auto name = body->find("name");
  if (name != body->end() && !name->is_null()) {
    if (!name->is_string() || !validation::IsPlayerName(name->get_ref<const std::string&>()))
      return Error(400, "name: 1 to 20 printable characters, no control or bidirectional characters");
    signIn.name = name->get<std::string>();
  }
  std::string token = crypto::NewToken();
  signIn.deviceHash = crypto::Sha256Hex(device->get_ref<const std::string&>());
  signIn.generatedName = GeneratedName();
  signIn.tokenHash = crypto::Sha256Hex(token);
  signIn.tokensKept = settings_.tokens_per_player;
  signIn.now = clock_();
  std::string addressKey = LimitKey(request.remoteAddress);
  double newPlayerWait = newPlayers_.Wait(addressKey, signIn.now);
  signIn.mayCreate = newPlayerWait == 0;
  SignInResult result = storage_.SignIn(signIn);
  if (result.player == 0) {
    metrics_.QuotaRefused("new_players");
    Response refused = Error(429, "too many new players from this address in an hour");
    refused.headers.emplace_back("Retry-After", std::to_string(std::max<long long>(1, std::llround(newPlayerWait))));
    return refused;
  }
  requestPlayer = result.player;
  if (result.created) newPlayers_.Created(addressKey, signIn.now);
  if (!result.created && storage_.IsBanned(result.player)) return Error(403, "this player is banned");
  return Reply(result.created ? 201 : 200, json{{"player", result.player}, {"token", token}, {"name", result.name}});
}

Response Api::LoadSave(std::int64_t player, const std::string& name) {
  std::optional<SaveRecord> save = storage_.LoadSave(player, name);
  if (!save) return Error(404, "no saved game of that name");
  return Reply(200, json{{"version", save->version},
                         {"bytes", save->bytesBase64},
                         {"playedMinutes", save->playedMinutes},
                         {"modified", utc::Iso8601(save->modified)}});
}

Response Api::StoreSave(const Request& request, std::int64_t player, const std::string& name) {
  std::optional<json> body = JsonObject(request.body);
  if (!body) return Error(400, "body: a JSON object required");
  SaveWrite write{player, name};
  if (!WholeNumber(*body, "baseVersion", std::numeric_limits<std::int64_t>::max() / 2, write.baseVersion))
    return Error(400, "baseVersion: a whole number from 0 required");
  if (!WholeNumber(*body, "playedMinutes", settings_.played_minutes_limit, write.playedMinutes))
    return Error(400, "playedMinutes: a whole number from 0 to " + std::to_string(settings_.played_minutes_limit) +
                          " required");
  auto bytes = body->find("bytes");
  if (bytes == body->end() || !bytes->is_string()) return Error(400, "bytes: a base64 string required");
  std::optional<std::string> decoded = text::DecodeBase64(bytes->get_ref<const std::string&>());
  if (!decoded) return Error(400, "bytes: not standard base64");
  if (std::int64_t(decoded->size()) > settings_.save_bytes_limit)
    return Error(413, "bytes: more than " + std::to_string(settings_.save_bytes_limit) + " bytes");
  SaveUsage others = storage_.SavesOf(player, name);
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
  json reply{{"version", result.version}, {"replacedNewer", result.replacedVersion > write.baseVersion}};
  if (result.replacedVersion > write.baseVersion) reply["replacedVersion"] = result.replacedVersion;
  return Reply(200, reply);
}

Response Api::PostRun(const Request& request, std::int64_t player) {
  auto refuse = [this](const char* reason, int status, const std::string& message) {
    metrics_.RunRefused(reason);
    return Error(status, message);
  };
  std::variant<ReadRun, std::string> read = verifier_.Read(request.body);
  if (auto* why = std::get_if<std::string>(&read)) return refuse("unreadable", 422, "replay: " + *why);
  ReadRun& run = std::get<ReadRun>(read);
  if (run.ticks > settings_.tick_cap)
    return refuse("too_long", 413, "replay longer than " + std::to_string(settings_.tick_cap) + " ticks");
  if (storage_.HasRun(run.gameKey)) return refuse("duplicate", 409, "replay already accepted");
  if (run.game != verifier_.GameVersion()) {
    // Not a forgery and not this server's fault: the game was recorded by another version, which this server
    // cannot play. The client is told which version the server plays, so it can offer the player an update.
    metrics_.RunRefused("other_version");
    return Reply(422, json{{"error", "replay of game version \"" + run.game + "\": this server plays version \"" +
                                         verifier_.GameVersion() + "\" only"},
                           {"code", "other_version"},
                           {"gameVersion", verifier_.GameVersion()}});
  }
  if (!storage_.KnowsDocuments(run.documentsHash))
    return refuse("unknown_documents", 422, "replay: documents this server never served");

  auto played = std::make_shared<std::promise<std::variant<RunResult, std::string>>>();
  std::future<std::variant<RunResult, std::string>> outcome = played->get_future();
  auto shared = std::make_shared<ReadRun>(std::move(run));
  auto queuedAt = std::chrono::steady_clock::now();
  bool queued = pool_.Submit([this, played, shared, queuedAt] {
    try {
      auto started = std::chrono::steady_clock::now();
      auto result = verifier_.Play(*shared);
      auto ended = std::chrono::steady_clock::now();
      metrics_.Verified(std::chrono::duration<double>(started - queuedAt).count(),
                        std::chrono::duration<double>(ended - started).count());
      played->set_value(std::move(result));
    } catch (const std::exception& e) {
      played->set_value(std::string("could not be played"));
      if (log_) log_(std::string("verifier: ") + e.what());
    }
  });
  if (!queued) {
    metrics_.RunRefused("queue_full");
    Response busy = Error(503, "verification queue full");
    busy.headers.emplace_back("Retry-After", "1");
    return busy;
  }
  std::variant<RunResult, std::string> result = outcome.get();
  if (auto* why = std::get_if<std::string>(&result))
    return refuse("does_not_verify", 422, "replay does not verify: " + *why);
  const RunResult& computed = std::get<RunResult>(result);
  if (!(computed == shared->claimed))
    return refuse("result_differs", 422, "replay does not verify: its result differs from the game's");

  RunRecord record{player, shared->gameKey, shared->documentsHash, computed.score, computed.level, computed.ticks};
  record.now = clock_();
  record.day = utc::Day(record.now);
  RunRecordResult stored = storage_.RecordRun(record);
  if (stored.duplicate) return refuse("duplicate", 409, "replay already accepted");
  metrics_.RunAccepted();
  KeepReplay(request.body, record);
  json ranks = json::object(), today = json::object();
  for (const BoardRank& rank : stored.ranks) (rank.period == "all" ? ranks : today)[rank.board] = rank.rank;
  return Reply(200, json{{"score", computed.score},
                         {"level", computed.level},
                         {"steps", computed.steps},
                         {"ticks", computed.ticks},
                         {"ranks", ranks},
                         {"ranksToday", today}});
}

Response Api::ReadBoard(const Request& request, const std::string& board, const Caller& caller) {
  if (board != "score" && board != "level") return Error(404, "no such leaderboard (score or level)");
  BoardQuery query{board, "all", settings_.board_limit_default};
  auto param = [&](const char* name) -> const std::string* {
    auto found = request.query.find(name);
    return found == request.query.end() ? nullptr : &found->second;
  };
  if (const std::string* period = param("period")) {
    if (*period == "day")
      query.period = utc::Day(clock_());
    else if (*period != "all")
      return Error(400, "period: all or day");
  }
  if (const std::string* limit = param("limit")) {
    char* end = nullptr;
    long long value = std::strtoll(limit->c_str(), &end, 10);
    if (limit->empty() || *end != '\0' || value < 1 || value > settings_.board_limit_max)
      return Error(400, "limit: 1 to " + std::to_string(settings_.board_limit_max));
    query.limit = value;
  }
  if (const std::string* around = param("around")) {
    if (*around != "me") return Error(400, "around: me");
    query.aroundMe = true;
  }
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
  json me = nullptr;
  if (page.me)
    me = {{"rank", page.me->rank},
          {"score", page.me->value},
          {"name", page.me->name},
          {"time", utc::Iso8601(page.me->time)}};
  return Reply(200, json{{"board", board}, {"period", query.period}, {"entries", entries}, {"me", me}});
}

Response Api::Config(const std::string& key) {
  std::optional<std::string> text = documents_.Find(key);
  if (!text) return Error(404, "no such document");
  return Response{200, *text};
}

} // namespace pondle::server

namespace pondle::server {

void Api::KeepReplay(const std::string& text, const RunRecord& record) {
  // The run is recorded already: a replay that cannot be kept costs the operator's checks, not the run.
  try {
    std::string compressed = Compressed(text);
    if (!compressed.empty()) storage_.KeepReplay(record.replayKey, compressed, record.now);
    std::int64_t last = replaysPruned_.load();
    constexpr std::int64_t Hour = 3600 * 1000;
    if (record.now - last >= Hour && replaysPruned_.compare_exchange_strong(last, record.now))
      storage_.DropReplays(record.now - settings_.replay_retention_days * 24 * Hour);
  } catch (const std::exception& e) {
    if (log_) log_(std::string("keeping a replay: ") + e.what());
  }
}

Response Api::Health() {
  // One storage check at a time: while one hangs, every caller waits on it rather than starting more.
  std::shared_future<std::string> check;
  {
    std::lock_guard lock(healthMutex_);
    if (!healthCheck_.valid())
      healthCheck_ = std::async(std::launch::async, [this]() -> std::string {
                       try {
                         storage_.KnowsDocuments("");
                         return {};
                       } catch (const std::exception& e) {
                         return e.what()[0] ? e.what() : "failed";
                       }
                     }).share();
    check = healthCheck_;
  }
  if (check.wait_for(std::chrono::milliseconds(settings_.health_timeout_ms)) != std::future_status::ready)
    return Reply(
        503, json{{"status", "unavailable"},
                  {"reason", "storage did not answer within " + std::to_string(settings_.health_timeout_ms) + " ms"}});
  {
    std::lock_guard lock(healthMutex_);
    if (healthCheck_.valid() && healthCheck_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
      healthCheck_ = {};
  }
  if (!check.get().empty()) {
    if (log_) log_("health: storage: " + check.get());
    return Reply(503, json{{"status", "unavailable"}, {"reason", "storage unavailable"}});
  }
  return Reply(200, json{{"status", "ok"}});
}

} // namespace pondle::server
