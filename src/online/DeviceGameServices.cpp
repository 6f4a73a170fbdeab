#include "online/DeviceGameServices.h"
#include "text/Base64.h"
#include <algorithm>

namespace pondle::online {

using nlohmann::json;
static const char* const StoreKey = "services";

DeviceGameServices::DeviceGameServices(std::unique_ptr<KeyValueStore> store, platform::MainThreadQueue& mainThread,
                                       platform::Clock& clock, platform::Log& log)
    : entries_(std::move(store)), mainThread_(mainThread), clock_(clock), log_(log) {
  Load();
}

void DeviceGameServices::Load() {
  store_ = json::object();
  if (auto text = entries_->Get(StoreKey)) {
    json parsed = json::parse(*text, nullptr, false);
    const bool reads = parsed.is_object();
    std::string problem;
    if (reads) {
      problem = Repair(parsed);
      store_ = std::move(parsed);
    } else {
      problem = parsed.is_discarded() ? "not JSON" : "not a JSON object";
    }
    if (!problem.empty()) KeepAside(*text, problem, !reads);
  }
  for (const char* member : {"saves", "boards"})
    if (!store_.contains(member)) store_[member] = json::object();
  if (!store_.contains("profile")) store_["profile"] = false;
}

std::string DeviceGameServices::Repair(json& store) {
  std::string problem;
  auto note = [&](const std::string& what) {
    if (problem.empty()) problem = what;
  };
  if (store.contains("profile") && !store["profile"].is_boolean()) {
    note("its profile flag is not true or false");
    store.erase("profile");
  }
  for (const char* member : {"saves", "boards"})
    if (store.contains(member) && !store[member].is_object()) {
      note(std::string("its ") + member + " are not a JSON object");
      store.erase(member);
    }
  if (store.contains("saves")) {
    std::vector<std::string> bad;
    for (auto& [name, save] : store["saves"].items()) {
      std::vector<std::uint8_t> bytes;
      if (!save.is_object() || !save.contains("bytes") || !save["bytes"].is_string() ||
          !text::DecodeBase64(save["bytes"].get<std::string>(), bytes))
        bad.push_back(name);
    }
    if (!bad.empty()) note("a saved game's bytes do not read");
    for (auto& name : bad) store["saves"].erase(name);
  }
  if (store.contains("boards")) {
    std::vector<std::string> bad;
    for (auto& [id, list] : store["boards"].items())
      if (!list.is_array()) bad.push_back(id);
    if (!bad.empty()) note("a leaderboard is not a list");
    for (auto& id : bad) store["boards"].erase(id);
  }
  return problem;
}

void DeviceGameServices::KeepAside(const std::string& text, const std::string& problem, bool nothingReads) {
  std::string key = std::string(StoreKey) + ".unreadable";
  if (entries_->Get(key)) key += "." + std::to_string(clock_.NowTicks()); // an earlier one stays too
  std::string what = "Game services: the stored entry " + entries_->Where(StoreKey) + " is unreadable (" + problem +
                     "; " + std::to_string(text.size()) + " bytes); ";
  if (!entries_->Set(key, text)) {
    // Starting afresh would overwrite the only copy: store nothing in this session instead.
    readOnly_ = true;
    log_.Error(what + "the store refused to keep a copy, so nothing is stored in this session");
    return;
  }
  log_.Error(what + "kept it under " + entries_->Where(key) +
             (nothingReads ? " and starting afresh" : " and going on with what reads"));
}

bool DeviceGameServices::Save() { return !readOnly_ && entries_->Set(StoreKey, store_.dump()); }

void DeviceGameServices::Authenticate(std::function<void(bool)> done) {
  // the local profile always signs in; it is made on the first sign-in
  Post([this, done] {
    signedIn_ = true;
    if (!store_["profile"].get<bool>()) {
      store_["profile"] = true;
      if (!Save()) log_.Error("Game services: the store refused to keep the profile");
    }
    if (done) done(true);
  });
}

void DeviceGameServices::OpenSavedGame(const std::string& name, std::function<void(Status, int)> done) {
  Post([this, name, done] {
    if (!signedIn_ || !savedGameClient_) {
      if (done) done(Status::Error, 0);
      return;
    }
    json& saves = store_["saves"];
    if (!saves.contains(name) || !saves[name].is_object()) {
      saves[name] = {{"bytes", ""}, {"modified", clock_.NowTicks()}, {"playedMs", 0}};
      Save(); // should this be refused, the commit that follows says so
    }
    const json& save = saves[name];
    Opened opened{name, save.value("playedMs", std::int64_t(0)), {}};
    if (!save.contains("bytes") || !save["bytes"].is_string() ||
        !text::DecodeBase64(save["bytes"].get<std::string>(), opened.bytes)) {
      log_.Error("Game services: saved game " + name + " is unreadable");
      opened.bytes.clear();
    }
    int handle = nextHandle_++;
    opened_[handle] = std::move(opened);
    if (done) done(Status::Ok, handle);
  });
}

void DeviceGameServices::ReadSavedGame(int handle, std::function<void(Status, std::vector<std::uint8_t>)> done) {
  Post([this, handle, done] {
    auto it = opened_.find(handle);
    if (!done) return;
    if (it == opened_.end())
      done(Status::Error, {});
    else
      done(Status::Ok, it->second.bytes);
  });
}

void DeviceGameServices::CommitSavedGame(int handle, const std::vector<std::uint8_t>& bytes, std::int64_t playedTimeMs,
                                         std::function<void(Status)> done) {
  Post([this, handle, bytes, playedTimeMs, done] {
    auto it = opened_.find(handle);
    if (it == opened_.end()) {
      if (done) done(Status::Error);
      return;
    }
    json& saves = store_["saves"];
    const std::string& name = it->second.name;
    json previous = saves.contains(name) ? saves[name] : json();
    saves[name] = {{"bytes", text::EncodeBase64(bytes)}, {"modified", clock_.NowTicks()}, {"playedMs", playedTimeMs}};
    if (!Save()) {
      // Refused (a full quota): the stored version is the one before, and the commit says so.
      if (previous.is_null())
        saves.erase(name);
      else
        saves[name] = std::move(previous);
      log_.Error("Game services: the store refused to keep saved game " + name);
      if (done) done(Status::Error);
      return;
    }
    it->second.bytes = bytes;
    it->second.playedMs = playedTimeMs;
    if (done) done(Status::Ok);
  });
}

std::int64_t DeviceGameServices::PlayedTimeMs(int handle) {
  auto it = opened_.find(handle);
  return it == opened_.end() ? 0 : it->second.playedMs;
}

void DeviceGameServices::ReportScore(std::int64_t score, const std::string& leaderboardId,
                                     std::function<void(bool)> done) {
  Post([this, score, leaderboardId, done] {
    if (!signedIn_) {
      if (done) done(false);
      return;
    }
    json& board = store_["boards"][leaderboardId];
    if (!board.is_array()) board = json::array();
    json before = board;
    board.push_back({{"score", score}, {"time", clock_.NowTicks()}});
    if (board.size() > KeptReports) board.erase(board.begin(), board.begin() + long(board.size() - KeptReports));
    bool kept = Save();
    if (!kept) board = std::move(before);
    if (done) done(kept);
  });
}

std::vector<DeviceGameServices::Board> DeviceGameServices::BestScores(int perBoard) const {
  std::vector<Board> boards;
  for (auto& [id, list] : store_["boards"].items()) {
    if (!list.is_array()) continue;
    Board board{id, {}};
    for (auto& s : list)
      if (s.is_object() && s.contains("score") && s["score"].is_number_integer())
        board.scores.push_back({s["score"].get<std::int64_t>(), s.value("time", std::int64_t(0))});
    std::stable_sort(board.scores.begin(), board.scores.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    if (int(board.scores.size()) > perBoard) board.scores.resize(std::size_t(std::max(perBoard, 0)));
    boards.push_back(std::move(board));
  }
  return boards;
}

void DeviceGameServices::ShowLeaderboards() {
  if (showScreen)
    showScreen(BestScores(5));
  else
    log_.Info("Game services: leaderboard screen requested");
}

json DeviceGameServices::View(const std::string& saveName) const {
  json view;
  view["signedIn"] = signedIn_;
  const json& saves = store_["saves"];
  std::vector<std::uint8_t> bytes;
  if (saves.contains(saveName) && saves[saveName].is_object() && saves[saveName].contains("bytes") &&
      saves[saveName]["bytes"].is_string() && text::DecodeBase64(saves[saveName]["bytes"].get<std::string>(), bytes)) {
    std::string text(bytes.begin(), bytes.end());
    text = json::parse(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    view["save"] = {{"bytes", text}, {"playedMinutes", saves[saveName].value("playedMs", std::int64_t(0)) / 60000}};
  } else {
    view["save"] = nullptr;
  }
  json boards = json::object();
  for (auto& [id, list] : store_["boards"].items()) boards[id] = list;
  view["leaderboards"] = std::move(boards);
  return view;
}

} // namespace pondle::online
