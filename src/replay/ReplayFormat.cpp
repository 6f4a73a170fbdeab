/*
 * Turns a replay into one line of JSON and back, and derives the hashes that name a game and its
 * documents. WriteReplay flattens the events into one array of differences from the event before,
 * and ReadEvents adds those differences up again, so the two must change together. ReadReplay
 * trusts nothing it is given: it checks size and nesting before parsing, then each member against
 * its range, and last loads the documents on trial. GameKey hashes WriteReplay's own output, so a
 * change to the written form also changes every key.
 */
#include "replay/ReplayFormat.h"
#include "data/DataManager.h"
#include "data/Documents.h"
#include "platform/Log.h"
#include "replay/Sha256.h"
#include "text/Json.h"
#include "text/Utf8.h"
#include <algorithm>
#include <array>
#include <limits>
#include <nlohmann/json.hpp>

namespace pondle::replay {

using nlohmann::json;

// The order counts: DocumentsHash joins the texts in this order, so reordering or adding a key
// changes every hash. ReadReplay requires exactly these keys.
const std::vector<std::string>& ReplayDocumentKeys() {
  static const std::vector<std::string> keys{"config", "level", "monster", "obstacle", "path"};
  return keys;
}

// An exact, case-sensitive match. ReadEvents refuses a replay that names a control not listed
// here, so a control that can be recorded as a press has to be in the list.
bool IsReplayControl(std::string_view name) {
  // The size must match the names given: with fewer names the rest of the array would be empty
  // views, and an empty name would then pass as a control.
  static constexpr std::array<std::string_view, 20> controls = {
      "GameManager.settings",        "GameManager.quit",
      "GameManager.revive",          "GameManager.leaderButton",
      "ScoreBoardController.button", "ScoreBoardController.redeem",
      "SettingController.music",     "SettingController.sound",
      "SettingController.guide",     "SettingController.credits",
      "SettingController.quit",      "SettingController.done",
      "TutorialController.close",    "TutorialController.tick",
      "CreditsController.close",     "YesNoController.yes",
      "YesNoController.no",          "MessageController.button",
      "GameManager.goalCard",        "Leaderboard.close"};
  return std::find(controls.begin(), controls.end(), name) != controls.end();
}

// Always 16 lower-case digits with leading zeros, the one form HashFromHex takes back: 0x1F
// becomes "000000000000001f".
std::string HashToHex(std::uint64_t hash) {
  static const char* digits = "0123456789abcdef";
  std::string out(16, '0');
  // The lowest four bits give the last digit, so the text is filled from its end.
  for (int i = 15; i >= 0; --i, hash >>= 4) out[std::size_t(i)] = digits[hash & 0xF];
  return out;
}

// Upper-case digits and any other length are refused, so a hash has a single spelling. `hash` is
// written only on success.
bool HashFromHex(std::string_view text, std::uint64_t& hash) {
  if (text.size() != 16) return false;
  std::uint64_t v = 0;
  for (char c : text) {
    int d = c >= '0' && c <= '9' ? c - '0' : (c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
    if (d < 0) return false;
    // Each digit moves the earlier ones up four bits: after "1", an "f" gives 1 * 16 + 15 = 31.
    // Sixteen digits fill the 64 bits exactly.
    v = v << 4 | std::uint64_t(d);
  }
  hash = v;
  return true;
}

// The same start and the same input give the same key, whichever version recorded the game and
// whatever result it claims. Seed, tick rate, budget, start level, tips, documents and events all
// stay in.
std::string GameKey(const Replay& replay) {
  Replay decisive = replay;
  decisive.game.clear();
  decisive.ticket.clear();
  decisive.checkpoints.clear();
  decisive.result = {};
  return Sha256Hex(WriteReplay(decisive));
}

// Each text is preceded by its key and its length in bytes, so text cannot pass from one document
// into the next without changing the hash. A config of "{}" adds "config\n2\n{}". A missing
// document counts as an empty one.
std::string DocumentsHash(const std::map<std::string, std::string>& documents) {
  std::string canonical;
  for (const std::string& key : ReplayDocumentKeys()) {
    auto it = documents.find(key);
    const std::string empty;
    const std::string& text = it == documents.end() ? empty : it->second;
    canonical += key + "\n" + std::to_string(text.size()) + "\n";
    canonical += text;
  }
  return Sha256Hex(canonical);
}

namespace {

// The "@" keeps page events apart from control names, as no name in IsReplayControl starts with
// it. WriteReplay asks only for the two kinds named here.
const char* KindName(ReplayEvent::Kind kind) {
  switch (kind) {
  case ReplayEvent::Kind::Hidden:
    return "@hidden";
  case ReplayEvent::Kind::Shown:
    return "@shown";
  default:
    return "";
  }
}

} // namespace

std::string WriteReplay(const Replay& r) {
  // One flat array, without a bracket per event. A press down at tick 5 on (64, 128), a move at
  // tick 7 to (70, 120) and a click in that same tick are written as 5, 0, 64, 128, 2, 1, 6, -8,
  // 0, "GameManager.quit".
  json events = json::array();
  std::int64_t tick = 0;
  std::int32_t x = 0, y = 0;
  for (const ReplayEvent& e : r.events) {
    events.push_back(e.tick - tick);
    tick = e.tick;
    switch (e.kind) {
    case ReplayEvent::Kind::Down:
    case ReplayEvent::Kind::Move:
    case ReplayEvent::Kind::Up:
      // The enum's order is part of the format: Down, Move and Up must stay 0, 1 and 2, since
      // ReadEvents casts the number straight back.
      events.push_back(int(e.kind));
      // Widened first, because the difference of two 32-bit positions may not fit in 32 bits.
      // Events without a position leave x and y as they were, in the reader too.
      events.push_back(std::int64_t(e.x) - x);
      events.push_back(std::int64_t(e.y) - y);
      x = e.x;
      y = e.y;
      break;
    case ReplayEvent::Kind::Press:
      events.push_back(e.control);
      break;
    default:
      events.push_back(KindName(e.kind));
      break;
    }
  }
  json checkpoints = json::array();
  for (const Checkpoint& c : r.checkpoints) checkpoints.push_back(json::array({c.tick, HashToHex(c.hash)}));
  json documents = json::object();
  for (auto& [key, text] : r.documents) documents[key] = text;
  json out = text::Object({{"format", "pondle-replay"},
                           {"version", ReplayVersion},
                           {"game", r.game},
                           {"tickRate", r.tickRate},
                           {"seed", r.seed},
                           {"budget", r.budget},
                           {"startLevel", r.startLevel},
                           {"tips", r.tips},
                           {"documents", documents},
                           {"events", std::move(events)},
                           {"checkpoints", std::move(checkpoints)},
                           {"result",
                            {{"score", r.result.score},
                             {"level", r.result.level},
                             {"steps", r.result.steps},
                             {"ticks", r.result.ticks},
                             {"end", r.result.end}}}});
  // Left out when empty, since ReadReplay takes a missing ticket but refuses an empty one.
  if (!r.ticket.empty()) out["ticket"] = r.ticket;
  // With `replace`, bytes that are not valid UTF-8 are written as the replacement character; the
  // default handler would throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// At most `most` bytes of `text`, cut before a character rather than inside one.
std::string Clip(std::string_view text, std::size_t most) { return std::string(text::CutToBytes(text, most)); }

// Text from the replay quoted in an error line, JSON-escaped: a line break or a control character in it cannot
// split the one line the error is.
std::string Quoted(std::string_view text, std::size_t most) {
  return json(Clip(text, most)).dump(-1, ' ', false, json::error_handler_t::replace);
}

// The deepest nesting of arrays and objects, outside strings; stops counting past `limit`.
std::size_t Depth(std::string_view text, std::size_t limit) {
  // "[[1],{}]" gives 2. Brackets inside strings do not count, so the documents, which are JSON
  // carried as text, add nothing to the depth.
  std::size_t depth = 0, deepest = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      // Inside a string only its end matters. The character after a backslash is skipped, so an
      // escaped quote does not close it.
      continue;
    }
    if (c == '"')
      inString = true;
    else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // Returns limit + 1 at once, which is all the caller needs to refuse the text.
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0)
      --depth;
  }
  return deepest;
}

// Reads an integer member within [lo, hi]; false (with `error` set) otherwise.
bool IntIn(const json& object, const char* key, std::int64_t lo, std::int64_t hi, std::int64_t& out,
           std::string& error) {
  auto it = object.find(key);
  if (it == object.end()) {
    error = std::string("\"") + key + "\" is missing";
    return false;
  }
  // A number written with a fraction or exponent, such as 60.0, is parsed as floating point and
  // refused here.
  if (!it->is_number_integer()) {
    error = std::string("\"") + key + "\" is not a whole number";
    return false;
  }
  std::int64_t v = it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                       ? INT64_MAX
                       : it->get<std::int64_t>();
  if (v < lo || v > hi) {
    // The number as it was sent: one past the signed range is held at its end only to be compared.
    error =
        std::string("\"") + key + "\" is " + it->dump() + ", outside " + std::to_string(lo) + ".." + std::to_string(hi);
    return false;
  }
  out = v;
  return true;
}

// As IntIn, but for array items, where the caller words the error. `out` keeps its value on
// failure.
bool ItemInt(const json& item, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
  if (!item.is_number_integer()) return false;
  if (item.is_number_unsigned() && item.get<std::uint64_t>() > std::uint64_t(INT64_MAX)) return false;
  std::int64_t v = item.get<std::int64_t>();
  if (v < lo || v > hi) return false;
  out = v;
  return true;
}

// Swallows the log lines of a trial load, keeping the first error.
class FirstError : public platform::Log {
public:
  void Info(const std::string&) override {}
  void Error(const std::string& text) override {
    if (first.empty()) first = text;
  }
  std::string first;
};

// Returns an empty string on success, otherwise the reason. `out` may then hold the events read
// before the bad one.
std::string ReadEvents(const json& items, std::int64_t ticks, std::vector<ReplayEvent>& out) {
  std::int64_t tick = 0, x = 0, y = 0;
  std::size_t i = 0;
  while (i < items.size()) {
    if (out.size() >= MaxReplayEvents) return "more than " + std::to_string(MaxReplayEvents) + " events";
    std::string at = "event " + std::to_string(out.size());
    std::int64_t dt = 0;
    if (!ItemInt(items[i], 0, MaxReplayTicks, dt)) return at + ": its tick step is not a whole number from 0 up";
    tick += dt;
    // Checked after every step, so the sum never grows far past the game's length. A step of 0 is
    // fine between events of one tick, but the first must be at least 1.
    if (tick < 1 || tick > ticks)
      return at + ": tick " + std::to_string(tick) + " is outside the game's " + std::to_string(ticks) + " ticks";
    if (++i >= items.size()) return at + ": cut short";
    ReplayEvent e;
    e.tick = tick;
    const json& what = items[i++];
    if (what.is_string()) {
      const std::string& name = what.get_ref<const std::string&>();
      if (name == "@hidden")
        e.kind = ReplayEvent::Kind::Hidden;
      else if (name == "@shown")
        e.kind = ReplayEvent::Kind::Shown;
      else if (IsReplayControl(name)) {
        e.kind = ReplayEvent::Kind::Press;
        e.control = name;
      } else {
        return at + ": unknown control " + Quoted(name, 60);
      }
    } else {
      std::int64_t kind = 0, dx = 0, dy = 0;
      if (!ItemInt(what, 0, 2, kind)) return at + ": unknown kind (0 down, 1 move, 2 up, or a control name)";
      if (i + 2 > items.size()) return at + ": cut short";
      // The longest step runs from one edge of the range to the other, hence twice the limit. The
      // sum is checked again below, as a step in range can still leave it.
      constexpr std::int64_t span = 2 * std::int64_t(MaxReplayCoordinate);
      if (!ItemInt(items[i], -span, span, dx) || !ItemInt(items[i + 1], -span, span, dy))
        return at + ": its position is not a pair of whole numbers in range";
      i += 2;
      x += dx;
      y += dy;
      if (x < -MaxReplayCoordinate || x > MaxReplayCoordinate || y < -MaxReplayCoordinate || y > MaxReplayCoordinate)
        return at + ": its position is out of range";
      e.kind = ReplayEvent::Kind(kind);
      e.x = std::int32_t(x);
      e.y = std::int32_t(y);
    }
    out.push_back(std::move(e));
  }
  return {};
}

} // namespace

ReadResult ReadReplay(std::string_view text) {
  auto fail = [](std::string why) {
    // One line whatever the documents' own errors quote.
    for (char& c : why)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return ReadResult{std::nullopt, std::move(why)};
  };
  if (text.size() > MaxReplayBytes)
    return fail("the replay is " + std::to_string(text.size()) + " bytes, above the limit of " +
                std::to_string(MaxReplayBytes));
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return fail("the replay is empty");
  if (Depth(text, MaxReplayDepth) > MaxReplayDepth)
    return fail("the replay nests deeper than " + std::to_string(MaxReplayDepth) + " levels");
  json doc = text::ParseJson(text);
  if (doc.is_discarded()) return fail("not JSON (truncated or damaged)");
  if (!doc.is_object()) return fail("not a replay: the top level is not an object");
  // A missing "format" reads as null, which also differs from the text. value() throws on anything
  // but an object, so the check above must come first.
  if (doc.value("format", json()) != "pondle-replay") return fail("not a replay: \"format\" is not \"pondle-replay\"");
  std::string error;
  std::int64_t version = 0;
  if (!IntIn(doc, "version", 0, INT32_MAX, version, error)) return fail(error);
  // Tested before the other members, so a replay of another version is reported as such and not as
  // damaged.
  if (version != ReplayVersion)
    return fail("unknown replay version " + std::to_string(version) + " (this game reads version " +
                std::to_string(ReplayVersion) + ")");

  Replay r;
  std::int64_t v = 0;
  if (!IntIn(doc, "tickRate", 60, 60, v, error)) return fail(error);
  r.tickRate = int(v);
  if (!IntIn(doc, "seed", 0, UINT32_MAX, v, error)) return fail(error);
  r.seed = std::uint32_t(v);
  // Any budget the game can start with: the documents' sum, held at the int range.
  if (!IntIn(doc, "budget", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), v,
             error))
    return fail(error);
  r.budget = int(v);
  if (!IntIn(doc, "startLevel", 1, 1'000'000, v, error)) return fail(error);
  r.startLevel = int(v);
  if (!doc.contains("tips") || !doc["tips"].is_boolean()) return fail("\"tips\" is not true or false");
  r.tips = doc["tips"].get<bool>();
  // Optional and informative: a missing or wrongly typed version leaves the field empty, and a
  // long one is cut, without failing the read.
  if (doc.contains("game") && doc["game"].is_string()) r.game = Clip(doc["game"].get<std::string>(), 64);
  if (doc.contains("ticket")) {
    const json& ticket = doc["ticket"];
    bool ok = ticket.is_string() && !ticket.get_ref<const std::string&>().empty() &&
              ticket.get_ref<const std::string&>().size() <= MaxTicketLength;
    if (ok)
      for (char c : ticket.get_ref<const std::string&>())
        ok = ok && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_');
    if (!ok) return fail("\"ticket\" is not 1 to " + std::to_string(MaxTicketLength) + " letters, digits, - or _");
    r.ticket = ticket.get<std::string>();
  }

  if (!doc.contains("result") || !doc["result"].is_object()) return fail("\"result\" is missing");
  const json& result = doc["result"];
  // Read before the events and checkpoints, because their ticks are checked against it.
  if (!IntIn(result, "ticks", 0, MaxReplayTicks, v, error)) return fail("result: " + error);
  r.result.ticks = v;
  if (!IntIn(result, "score", INT32_MIN, INT32_MAX, v, error)) return fail("result: " + error);
  r.result.score = int(v);
  if (!IntIn(result, "level", 0, INT32_MAX, v, error)) return fail("result: " + error);
  r.result.level = int(v);
  if (!IntIn(result, "steps", INT32_MIN, INT32_MAX, v, error)) return fail("result: " + error);
  r.result.steps = int(v);
  // contains() has to come first: `result` is const, and operator[] on a const object is undefined
  // for a missing key.
  if (!result.contains("end") || !result["end"].is_string()) return fail("result: \"end\" is missing");
  r.result.end = result["end"].get<std::string>();
  if (r.result.end != "gameover" && r.result.end != "cleared" && r.result.end != "quit" && r.result.end != "open")
    return fail("result: \"end\" is not gameover, cleared, quit or open");

  if (!doc.contains("events") || !doc["events"].is_array()) return fail("\"events\" is not an array");
  if (std::string why = ReadEvents(doc["events"], r.result.ticks, r.events); !why.empty()) return fail(why);

  if (!doc.contains("checkpoints") || !doc["checkpoints"].is_array()) return fail("\"checkpoints\" is not an array");
  std::int64_t lastTick = 0;
  for (const json& c : doc["checkpoints"]) {
    std::string at = "checkpoint " + std::to_string(r.checkpoints.size());
    Checkpoint point;
    if (!c.is_array() || c.size() != 2 || !ItemInt(c[0], 1, MaxReplayTicks, point.tick) || !c[1].is_string() ||
        !HashFromHex(c[1].get_ref<const std::string&>(), point.hash))
      return fail(at + ": not [tick, \"16 hex digits\"]");
    // Ticks must rise strictly, so duplicates fail too. With a grid of 60, the ticks 60, 180 pass
    // and 60, 180, 120 do not; gaps are allowed.
    if (point.tick <= lastTick || point.tick % CheckpointTicks != 0 || point.tick > r.result.ticks)
      return fail(at + ": tick " + std::to_string(point.tick) + " is out of order, off the " +
                  std::to_string(CheckpointTicks) + "-tick grid or beyond the game");
    lastTick = point.tick;
    r.checkpoints.push_back(point);
  }

  if (!doc.contains("documents") || !doc["documents"].is_object()) return fail("\"documents\" is missing");
  for (auto& [key, value] : doc["documents"].items()) {
    const auto& keys = ReplayDocumentKeys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
      return fail("documents: unknown document " + Quoted(key, 40));
    if (!value.is_string()) return fail("documents: \"" + key + "\" is not a text");
    r.documents[key] = value.get<std::string>();
  }
  for (const std::string& key : ReplayDocumentKeys())
    if (!r.documents.count(key)) return fail("documents: \"" + key + "\" is missing");

  // The documents must load as the game would load them; a trial load into a data manager of its own.
  DataManager scratch;
  // The previous instance must be put back before any return, since `scratch` ends with this
  // function and the thread would be left pointing at it.
  DataManager* previous = DataManager::SetThreadInstance(&scratch);
  FirstError log;
  DocumentsResult loaded = LoadDocuments([&](const std::string& key) { return r.documents[key]; }, log);
  DataManager::SetThreadInstance(previous);
  if (!loaded.ok) return fail("documents: \"" + loaded.failedKey + "\" does not load: " + Clip(loaded.error, 200));
  return {std::move(r), {}};
}

} // namespace pondle::replay
