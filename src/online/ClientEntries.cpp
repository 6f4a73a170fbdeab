#include "online/ClientEntries.h"
#include "online/UtcTime.h"
#include "text/Base64.h"
#include <cstdint>
#include <limits>
#include <vector>

namespace pondle::online {

using nlohmann::json;

namespace {

constexpr std::int64_t Largest = std::numeric_limits<std::int64_t>::max();

// Whether `object[member]` is a whole number from `lo` to `hi` (one above the signed range is out of it).
bool WholeIn(const json& object, const char* member, std::int64_t lo, std::int64_t hi) {
  auto it = object.find(member);
  if (it == object.end() || !it->is_number_integer()) return false;
  if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(Largest)) return false;
  std::int64_t v = it->get<std::int64_t>();
  return v >= lo && v <= hi;
}

bool IsText(const json& object, const char* member) {
  auto it = object.find(member);
  return it != object.end() && it->is_string();
}

bool IsBase64(const json& object, const char* member) {
  std::vector<std::uint8_t> bytes;
  return IsText(object, member) && text::DecodeBase64(object[member].get<std::string>(), bytes);
}

// Notes the first thing that did not read: one line says what, however much went.
struct Problems {
  std::string first;
  void Note(const std::string& what) {
    if (first.empty()) first = what;
  }
};

// A member that must be a whole number in range, else it becomes `fallback` (and that is noted).
void MendWhole(json& object, const char* member, std::int64_t lo, std::int64_t hi, std::int64_t fallback,
               const std::string& what, Problems& problems) {
  if (WholeIn(object, member, lo, hi)) return;
  problems.Note(what);
  object[member] = fallback;
}

// An optional member that must be of one kind, else it goes.
template <class Test>
void DropUnless(json& object, const char* member, Test test, const std::string& what, Problems& problems) {
  if (object.contains(member) && !test(object[member])) {
    problems.Note(what);
    object.erase(member);
  }
}

// {name: {"version" | "base", "bytes", "playedMs"}}: a saved game whose bytes do not read goes, stamps that
// do not read start from 0.
void CheckSaves(json& saves, const char* versionMember, const std::string& dropped, Problems& problems) {
  std::vector<std::string> bad;
  for (auto& [name, save] : saves.items()) {
    if (!save.is_object() || !IsBase64(save, "bytes")) {
      bad.push_back(name);
      continue;
    }
    MendWhole(save, versionMember, 0, Largest, 0,
              "saved game " + name + "'s " + versionMember + " is not a whole number from 0", problems);
    MendWhole(save, "playedMs", 0, Largest, 0, "saved game " + name + "'s playing time is not a whole number from 0",
              problems);
  }
  for (const std::string& name : bad) {
    problems.Note("saved game " + name + " " + dropped);
    saves.erase(name);
  }
}

void CheckPlayer(json& player, Problems& problems) {
  DropUnless(
      player, "id", [](const json& id) { return id.is_null() || id.is_number_integer(); },
      "the player's id is not a whole number", problems);
  DropUnless(
      player, "name", [](const json& name) { return name.is_string(); }, "the player's name is not text", problems);
}

void CheckRuns(json& runs, Problems& problems) {
  json kept = json::array();
  for (json& run : runs)
    if (run.is_string()) kept.push_back(std::move(run));
  if (kept.size() != runs.size())
    problems.Note("a finished game waiting to be sent is not a replay's text; it is dropped");
  runs = std::move(kept);
}

void CheckReports(json& reports, Problems& problems) {
  std::vector<std::string> bad;
  for (auto& [id, list] : reports.items()) {
    if (!list.is_array()) {
      bad.push_back(id);
      continue;
    }
    json kept = json::array();
    for (json& report : list)
      if (report.is_object() && WholeIn(report, "score", std::numeric_limits<std::int64_t>::min(), Largest) &&
          WholeIn(report, "time", 0, Largest))
        kept.push_back(std::move(report));
    if (kept.size() != list.size()) problems.Note("a score report is not a score with a time");
    list = std::move(kept);
  }
  if (!bad.empty()) problems.Note("a leaderboard's reports are not a list");
  for (const std::string& id : bad) reports.erase(id);
}

// An issued game: its id and seed must read, or it is no game at all.
bool ReadsAsIssued(const json& game) {
  return game.is_object() && IsText(game, "ticket") && IsTicketId(game["ticket"].get<std::string>()) &&
         WholeIn(game, "seed", 0, std::int64_t(UINT32_MAX));
}

void CheckTickets(json& tickets, Problems& problems) {
  json kept = json::array();
  for (json& ticket : tickets) {
    if (!ReadsAsIssued(ticket)) continue;
    for (const char* member : {"documents", "issued"})
      DropUnless(
          ticket, member, [](const json& v) { return v.is_string(); },
          std::string("an issued game's ") + member + " is not text", problems);
    DropUnless(
        ticket, "received", [](const json& v) { return v.is_number_integer(); },
        "an issued game's time of arrival is not a whole number", problems);
    kept.push_back(std::move(ticket));
  }
  if (kept.size() != tickets.size()) problems.Note("an issued game's ticket or seed does not read; it is dropped");
  tickets = std::move(kept);
}

// The day's game: without its day, closing time, ticket, seed and whether it was played and sent there is no
// sound way to play or rank it, and it goes whole; the rest is only shown.
EntryCheck CheckDaily(json& daily) {
  auto boolean = [](const json& v) { return v.is_boolean(); };
  std::string required;
  if (!IsText(daily, "day") || daily["day"].get<std::string>().size() != 10)
    required = "its day is not a date";
  else if (!IsText(daily, "closes") || !UtcTicksOf(daily["closes"].get<std::string>()))
    required = "its closing time is not a UTC time";
  else if (!ReadsAsIssued(daily))
    required = "its ticket or seed does not read";
  else if (daily.contains("documents") && !daily["documents"].is_string())
    required = "its documents are not text";
  else
    for (const char* member : {"played", "sent"})
      if (daily.contains(member) && !boolean(daily[member])) {
        required = std::string("its \"") + member + "\" is not true or false";
        break;
      }
  if (!required.empty()) return {"the daily game " + required + "; it is dropped", true};
  Problems problems;
  DropUnless(
      daily, "rank", [](const json& v) { return v.is_number_integer(); }, "its rank is not a whole number", problems);
  DropUnless(
      daily, "why", [](const json& v) { return v.is_string(); }, "its reason is not text", problems);
  return {problems.first, false};
}

// The gift the server granted: without its ticket, seed and size it cannot rank, and it goes whole.
EntryCheck CheckGift(json& gift) {
  if (!ReadsAsIssued(gift) || !WholeIn(gift, "gift", 1, 1'000'000) || !IsText(gift, "documents"))
    return {"the gift granted by the server does not read; it is dropped", true};
  return {};
}

} // namespace

EntryCheck CheckClientEntry(const std::string& key, json& value) {
  if (key == "daily") return CheckDaily(value);
  if (key == "gift") return CheckGift(value);
  Problems problems;
  if (key == "player")
    CheckPlayer(value, problems);
  else if (key == "saves")
    CheckSaves(value, "version", "as last seen does not read; it is dropped", problems);
  else if (key == "outbox.saves")
    CheckSaves(value, "base", "waiting to be sent has no bytes that read, so it cannot be sent; it is dropped",
               problems);
  else if (key == "outbox.runs")
    CheckRuns(value, problems);
  else if (key == "reports")
    CheckReports(value, problems);
  else if (key == "tickets")
    CheckTickets(value, problems);
  return {problems.first, false};
}

bool IsDeviceKey(const std::string& key) {
  if (key.size() < 16 || key.size() > 128) return false;
  for (char c : key)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

bool IsTicketId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
      return false;
  return true;
}

int RetryAfterSeconds(const std::string& header) {
  constexpr int Hour = 3600;
  std::size_t at = header.find_first_not_of(" \t");
  if (at == std::string::npos || header[at] < '0' || header[at] > '9') return 0;
  long long seconds = 0;
  for (; at < header.size() && header[at] >= '0' && header[at] <= '9'; ++at)
    if ((seconds = seconds * 10 + (header[at] - '0')) > Hour) return Hour;
  return header.find_first_not_of(" \t", at) == std::string::npos ? int(seconds) : 0;
}

} // namespace pondle::online
