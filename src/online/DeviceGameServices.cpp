#include "online/DeviceGameServices.h"
#include "text/Base64.h"
#include "text/Json.h"
#include <algorithm>

namespace pondle::online {

using nlohmann::json;

namespace {

const char* const ServicesKey = "services";
const char* const BoardsKey = "services.boards";
const char* const LocalProfileName = "Local player";

bool IsInt(const json& object, const char* member) {
  return object.contains(member) && object[member].is_number_integer();
}

// Whether `version` is a stored version of a saved game: bytes in base64, whole-number stamps.
bool ReadsAsVersion(const json& version) {
  std::vector<std::uint8_t> bytes;
  return version.is_object() && version.contains("bytes") && version["bytes"].is_string() &&
         text::DecodeBase64(version["bytes"].get<std::string>(), bytes);
}

// Of two candidate versions, whether `a` was saved more recently (equal stamps: the later version).
bool SavedLater(const json& a, const json& b) {
  return a["modified"].get<std::int64_t>() != b["modified"].get<std::int64_t>()
             ? a["modified"].get<std::int64_t>() > b["modified"].get<std::int64_t>()
             : a["version"].get<std::int64_t>() > b["version"].get<std::int64_t>();
}

// Every candidate version of a stored saved game, as an array.
json Candidates(const json& save) {
  json all = json::array();
  if (!save.is_object()) return all;
  json top = save;
  top.erase("others");
  all.push_back(std::move(top));
  if (save.contains("others"))
    for (const json& other : save["others"]) all.push_back(other);
  return all;
}

// A saved game of candidate versions (a non-empty array): the most recently saved at the top, where every reader
// looks, the rest in "others".
json FromCandidates(json all) {
  std::size_t newest = 0;
  for (std::size_t i = 1; i < all.size(); ++i)
    if (SavedLater(all[i], all[newest])) newest = i;
  json save = std::move(all[newest]);
  json others = json::array();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (i != newest) others.push_back(std::move(all[i]));
  if (!others.empty()) save["others"] = std::move(others);
  return save;
}

json Version(const std::vector<std::uint8_t>& bytes, std::int64_t modified, std::int64_t playedMs,
             std::int64_t version) {
  return text::Object(
      {{"bytes", text::EncodeBase64(bytes)}, {"modified", modified}, {"playedMs", playedMs}, {"version", version}});
}

// Drops reports beyond the kept number: the oldest that are not among the board's best.
void Trim(json& reports) {
  if (reports.size() <= DeviceGameServices::KeptReports) return;
  std::vector<std::int64_t> scores;
  std::vector<std::size_t> order;
  for (const json& report : reports) {
    order.push_back(scores.size());
    scores.push_back(report["score"].get<std::int64_t>());
  }
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
  std::vector<bool> best(scores.size(), false);
  for (std::size_t k = 0; k < DeviceGameServices::KeptBest; ++k) best[order[k]] = true;
  std::size_t extra = reports.size() - DeviceGameServices::KeptReports;
  json kept = json::array();
  for (std::size_t i = 0; i < reports.size(); ++i) {
    if (extra > 0 && !best[i]) {
      --extra;
      continue;
    }
    kept.push_back(std::move(reports[i]));
  }
  reports = std::move(kept);
}

// Fills in what a version written by an earlier model lacks, and says whether its stamps are whole numbers.
bool MendVersion(json& version) {
  bool sound = true;
  for (const char* member : {"modified", "playedMs", "version"}) {
    if (!version.contains(member)) {
      version[member] = 0; // older entries have no version numbers: theirs is the first
    } else if (!version[member].is_number_integer()) {
      version[member] = 0;
      sound = false;
    }
  }
  return sound;
}

// Drops what does not read from a parsed services entry; what was wrong, or empty.
std::string RepairServices(json& entry) {
  std::string problem;
  auto note = [&](const std::string& what) {
    if (problem.empty()) problem = what;
  };
  if (entry.contains("profile") && !entry["profile"].is_boolean()) {
    note("its profile flag is not true or false");
    entry.erase("profile");
  }
  if (entry.contains("profileName") && !entry["profileName"].is_string()) {
    note("its profile name is not text");
    entry.erase("profileName");
  }
  if (entry.contains("profileCreated") && !entry["profileCreated"].is_number_integer()) {
    note("its profile's creation time is not a whole number");
    entry.erase("profileCreated");
  }
  for (const char* member : {"saves", "boards"})
    if (entry.contains(member) && !entry[member].is_object()) {
      note(std::string("its ") + member + " are not a JSON object");
      entry.erase(member);
    }
  if (entry.contains("saves")) {
    std::vector<std::string> bad;
    for (auto& [name, save] : entry["saves"].items()) {
      if (!ReadsAsVersion(save)) {
        bad.push_back(name);
        continue;
      }
      if (!MendVersion(save)) note("a saved game's stamps are not whole numbers");
      if (!save.contains("others")) continue;
      json others = json::array();
      if (save["others"].is_array()) {
        for (json& other : save["others"])
          if (ReadsAsVersion(other)) {
            if (!MendVersion(other)) note("a saved game's stamps are not whole numbers");
            others.push_back(std::move(other));
          }
      }
      if (!save["others"].is_array() || others.size() != save["others"].size())
        note("a saved game's other versions do not read");
      save.erase("others");
      if (!others.empty()) {
        json all = json::array();
        all.push_back(save);
        for (json& other : others) all.push_back(std::move(other));
        save = FromCandidates(std::move(all));
      }
    }
    if (!bad.empty()) note("a saved game's bytes do not read");
    for (auto& name : bad) entry["saves"].erase(name);
  }
  return problem;
}

// Drops what does not read from a parsed boards object (the boards entry, or the reports an earlier version
// kept in the services entry); what was wrong, or empty.
std::string RepairBoards(json& boards) {
  std::string problem;
  std::vector<std::string> bad;
  for (auto& [id, list] : boards.items()) {
    if (!list.is_array()) {
      bad.push_back(id);
      continue;
    }
    json kept = json::array();
    for (json& report : list)
      if (report.is_object() && IsInt(report, "score") && IsInt(report, "time")) kept.push_back(std::move(report));
    if (kept.size() != list.size()) problem = "a report is not a score with a time";
    list = std::move(kept);
  }
  if (!bad.empty()) problem = "a leaderboard is not a list";
  for (auto& id : bad) boards.erase(id);
  return problem;
}

std::string RepairServicesAndItsBoards(json& entry) {
  std::string problem = RepairServices(entry);
  if (entry.contains("boards")) {
    std::string boards = RepairBoards(entry["boards"]);
    if (problem.empty()) problem = boards;
  }
  return problem;
}

// Adds the reports of `from` to `into`, leaving out any that is there already.
void MergeBoards(json& into, const json& from) {
  for (auto& [id, list] : from.items()) {
    json& board = into[id];
    if (!board.is_array()) board = json::array();
    for (const json& report : list) {
      bool there = false;
      for (const json& kept : board)
        there = there || (kept["score"].get<std::int64_t>() == report["score"].get<std::int64_t>() &&
                          kept["time"].get<std::int64_t>() == report["time"].get<std::int64_t>());
      if (!there) board.push_back(report);
    }
    Trim(board);
  }
}

} // namespace

bool DeviceGameServices::Import(KeyValueStore& store, const Imported& data) {
  bool kept = true;
  if (!store.Get(ServicesKey)) {
    json services = text::Object({{"profile", data.profile.has_value()}, {"saves", json::object()}});
    if (data.profile) {
      text::Put(services, "profileName", data.profile->name);
      text::Put(services, "profileCreated", data.profile->created);
    }
    json byName = json::object();
    for (const auto& save : data.saves)
      byName[save.name].push_back(Version(save.game.bytes, save.game.modified, save.game.playedMs, save.version));
    for (auto& [name, versions] : byName.items()) services["saves"][name] = FromCandidates(std::move(versions));
    kept = store.Set(ServicesKey, services.dump());
  }
  if (!store.Get(BoardsKey)) {
    json boards = json::object();
    for (const auto& board : data.reports) {
      json& list = boards[board.id];
      if (!list.is_array()) list = json::array();
      for (const auto& s : board.scores) list.push_back(text::Object({{"score", s.score}, {"time", s.time}}));
      Trim(list);
    }
    kept = store.Set(BoardsKey, boards.dump()) && kept;
  }
  return kept;
}

DeviceGameServices::DeviceGameServices(std::unique_ptr<KeyValueStore> store, platform::MainThreadQueue& mainThread,
                                       platform::Clock& clock, platform::Log& log)
    : entries_(std::move(store)), mainThread_(mainThread), clock_(clock), log_(log) {
  Load();
}

void DeviceGameServices::Load() {
  services_ = ReadEntry(ServicesKey, RepairServicesAndItsBoards);
  boards_ = ReadEntry(BoardsKey, RepairBoards);
  if (!services_.contains("saves")) services_["saves"] = json::object();
  if (!services_.contains("profile")) services_["profile"] = false;
  if (services_.contains("boards")) {
    // An earlier version kept the reports in the services entry: they move to the boards entry, written first,
    // so that a stop between the two writes leaves them in both (the next load merges them once). Without any,
    // the member goes with the next write.
    json legacy = std::move(services_["boards"]);
    services_.erase("boards");
    bool any = false;
    for (auto& [id, list] : legacy.items()) any = any || !list.empty();
    if (any) {
      MergeBoards(boards_, legacy);
      boardsStored_ = SaveBoards();
      if (boardsStored_) SaveServices();
    }
  }
}

json DeviceGameServices::ReadEntry(const std::string& key, std::string (*repair)(json&)) {
  auto text = entries_->Get(key);
  if (!text) return json::object();
  json parsed = text::ParseJson(*text);
  const bool reads = parsed.is_object();
  std::string problem;
  if (reads)
    problem = repair(parsed);
  else
    problem = parsed.is_discarded() ? "not JSON" : "not a JSON object";
  if (!problem.empty()) KeepAside(key, *text, problem, !reads);
  return reads ? std::move(parsed) : json::object();
}

void DeviceGameServices::KeepAside(const std::string& key, const std::string& text, const std::string& problem,
                                   bool nothingReads) {
  std::string aside = key + ".unreadable";
  if (entries_->Get(aside)) aside += "." + std::to_string(clock_.NowTicks()); // an earlier one stays too
  std::string what = "Game services: the stored entry " + entries_->Where(key) + " is unreadable (" + problem + "; " +
                     std::to_string(text.size()) + " bytes); ";
  if (!entries_->Set(aside, text)) {
    // Starting afresh would overwrite the only copy: store nothing in this session instead.
    readOnly_ = true;
    log_.Error(what + "the store refused to keep a copy, so nothing is stored in this session");
    return;
  }
  log_.Error(what + "kept it under " + entries_->Where(aside) +
             (nothingReads ? " and starting afresh" : " and going on with what reads"));
}

bool DeviceGameServices::SaveServices() {
  if (readOnly_) return false;
  if (boardsStored_) return entries_->Set(ServicesKey, services_.dump());
  // The reports moved out of this entry are kept nowhere else yet: they stay in it until they are.
  json entry = services_;
  text::Put(entry, "boards", boards_);
  return entries_->Set(ServicesKey, entry.dump());
}

bool DeviceGameServices::SaveBoards() {
  if (readOnly_ || !entries_->Set(BoardsKey, boards_.dump())) return false;
  boardsStored_ = true;
  return true;
}

void DeviceGameServices::Post(std::function<void()> work) {
  std::weak_ptr<int> alive = alive_;
  mainThread_.Post([alive, work = std::move(work)] {
    if (!alive.expired()) work();
  });
}

void DeviceGameServices::Authenticate(std::function<void(bool)> done) {
  // the local profile always signs in; it is made on the first sign-in
  Post([this, done] {
    signedIn_ = true;
    if (!services_["profile"].get<bool>()) {
      services_["profile"] = true;
      services_["profileName"] = LocalProfileName;
      services_["profileCreated"] = clock_.NowTicks();
      if (!SaveServices()) log_.Error("Game services: the store refused to keep the profile");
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
    json& saves = services_["saves"];
    if (!saves.contains(name)) {
      saves[name] = Version({}, clock_.NowTicks(), 0, 1);
      SaveServices(); // should this be refused, the commit that follows says so
    } else if (saves[name].contains("others")) {
      // Most recently saved wins: the other candidates go.
      saves[name].erase("others");
      SaveServices(); // should this be refused, the next open settles them again
    }
    const json& save = saves[name];
    Opened opened{name, save["version"].get<std::int64_t>(), save["playedMs"].get<std::int64_t>(), {}};
    text::DecodeBase64(save["bytes"].get<std::string>(), opened.bytes); // checked when the entry was read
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
    json& saves = services_["saves"];
    const std::string& name = it->second.name;
    json previous = saves.contains(name) ? saves[name] : json();
    // The opened version is replaced; when another commit has replaced it already, the new version stays beside
    // that one for the next open to settle.
    json candidates = json::array();
    std::int64_t version = it->second.version;
    for (json& c : Candidates(previous)) {
      std::int64_t v = c["version"].get<std::int64_t>();
      version = std::max(version, v);
      if (v != it->second.version) candidates.push_back(std::move(c));
    }
    candidates.push_back(Version(bytes, clock_.NowTicks(), playedTimeMs, version + 1));
    saves[name] = FromCandidates(std::move(candidates));
    if (!SaveServices()) {
      // Refused (a full quota, a failed write): the stored version is the one before, and the commit says so.
      if (previous.is_null())
        saves.erase(name);
      else
        saves[name] = std::move(previous);
      log_.Error("Game services: the store refused to keep saved game " + name);
      if (done) done(Status::Error);
      return;
    }
    it->second.version = version + 1;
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
    json& board = boards_[leaderboardId];
    if (!board.is_array()) board = json::array();
    json before = board;
    board.push_back(text::Object({{"score", score}, {"time", clock_.NowTicks()}}));
    Trim(board);
    bool kept = SaveBoards();
    if (!kept) {
      board = std::move(before);
      log_.Error("Game services: the store refused to keep a score for " + leaderboardId);
    }
    if (done) done(kept);
  });
}

std::optional<DeviceGameServices::SavedGame> DeviceGameServices::Peek(const std::string& name) const {
  const json& saves = services_["saves"];
  if (!saves.contains(name)) return std::nullopt;
  const json& save = saves[name];
  SavedGame game{{}, save["modified"].get<std::int64_t>(), save["playedMs"].get<std::int64_t>()};
  text::DecodeBase64(save["bytes"].get<std::string>(), game.bytes);
  return game;
}

std::vector<DeviceGameServices::Board> DeviceGameServices::Reports() const {
  std::vector<Board> boards;
  for (auto& [id, list] : boards_.items()) {
    Board board{id, {}};
    for (auto& s : list) board.scores.push_back({s["score"].get<std::int64_t>(), s["time"].get<std::int64_t>()});
    boards.push_back(std::move(board));
  }
  return boards;
}

std::vector<DeviceGameServices::Board> DeviceGameServices::BestScores(int perBoard) const {
  std::vector<Board> boards = Reports();
  for (Board& board : boards) {
    std::stable_sort(board.scores.begin(), board.scores.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    if (int(board.scores.size()) > perBoard) board.scores.resize(std::size_t(std::max(perBoard, 0)));
  }
  return boards;
}

std::string DeviceGameServices::ProfileName() const { return services_.value("profileName", std::string()); }

void DeviceGameServices::ShowLeaderboards() {
  Post([this] {
    if (!signedIn_) {
      log_.Error("Game services: the leaderboard screen needs a signed-in player");
      return;
    }
    if (showScreen)
      showScreen(BestScores(5));
    else
      log_.Info("Game services: leaderboard screen requested; no screen to show it on");
  });
}

json DeviceGameServices::View(const std::string& saveName) const {
  json view;
  text::Put(view, "signedIn", signedIn_);
  if (auto save = Peek(saveName)) {
    // Unreadable bytes show with replacement characters, so the view stays valid JSON text.
    std::string text(save->bytes.begin(), save->bytes.end());
    text = text::ParseJson(json(text).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
    view["save"] = text::Object({{"bytes", text}, {"playedMinutes", save->playedMs / 60000}});
  } else {
    text::Put(view, "save", nullptr);
  }
  text::Put(view, "leaderboards", boards_);
  return view;
}

} // namespace pondle::online
