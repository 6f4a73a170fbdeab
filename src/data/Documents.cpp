/*
 * Turns the remote configuration's five texts into the records the game reads. LoadDocuments uses
 * one Loader for all of them: for each key it fetches the text, refuses a blank or oversized one,
 * parses it through JsonHelper and remembers the first failure. The parsed records then pass the
 * rule checks, which only log, and move into the data manager that GetInstance() gives on the
 * calling thread. A document that failed continues as an empty one, so every load call still runs
 * and replaces the earlier records.
 */
#include "data/Documents.h"
#include "data/DataManager.h"
#include "data/JsonHelper.h"
#include "platform/Log.h"
#include "text/Utf8.h"
#include <algorithm>
#include <map>

namespace pondle {

namespace {

std::string DocumentError(const std::string& key, const std::string& what) {
  return "Document \"" + key + "\": " + what;
}

// Kind names carry their picture number in their last two characters.
void CheckKindName(const std::string& key, const std::string& where, const std::string& name, platform::Log& log) {
  if (text::CharacterCount(name) < 2)
    log.Error(DocumentError(key, where + ": kind name \"" + name + "\" is shorter than two characters"));
}

void CheckLevels(const std::vector<LevelModel>& levels, platform::Log& log) {
  for (const LevelModel& level : levels) {
    std::string at = "level " + std::to_string(level.level);
    for (const auto& kind : level.monster_type) CheckKindName("level", at + " monster_type", kind, log);
    for (const auto& kind : level.disturb) CheckKindName("level", at + " disturb", kind, log);
    // An absent list means the level has no bonus stage and is no error; only a list that is
    // present but empty is reported.
    if (level.bonus.monster) {
      for (const auto& kind : *level.bonus.monster) CheckKindName("level", at + " bonus.monster", kind, log);
      if (level.bonus.monster->empty())
        log.Error(DocumentError("level", at + ": bonus.monster is empty; the bonus stage spawns nothing"));
    }
    const Achivement& a = level.achivement;
    // An empty target is unused and "Combo" is no kind name, so neither is held to the length
    // rule.
    for (const std::string* target : {&a.first, &a.second, &a.third})
      if (!target->empty() && *target != "Combo") CheckKindName("level", at + " achivement", *target, log);
    // With monster_type {"M01", "M02"}, first "M01" and second and third empty, "M02" is a
    // non-target and the level passes. With second "M02" as well, nothing is left and the line
    // below is logged. An empty monster_type also ends there.
    bool hasNonTarget = std::any_of(level.monster_type.begin(), level.monster_type.end(), [&](const std::string& k) {
      return k != a.first && (a.second.empty() || k != a.second) && (a.third.empty() || k != a.third);
    });
    if (!hasNonTarget) log.Error(DocumentError("level", at + ": monster_type holds no kind that is not a target"));
  }
}

struct Loader {
  // Both references are the caller's, so a Loader must not outlive the LoadDocuments call that
  // made it.
  const std::function<std::string(const std::string&)>& text;
  platform::Log& log;
  DocumentsResult result{true, {}, {}};

  // The remote value of `key`; a throwing source counts as a broken document.
  std::map<std::string, std::string> texts; // what each key read as

  std::optional<std::string> Text(const std::string& key) {
    try {
      std::string value = text ? text(key) : std::string();
      // Kept before the checks, so a refused text is recorded too; a source that throws leaves no
      // entry for its key.
      texts[key] = value;
      // The service answers an unknown key with no text: say so rather than report bad JSON.
      if (value.find_first_not_of(" \t\r\n") == std::string::npos) {
        Failed(key, "the remote configuration holds no text for it");
        return std::nullopt;
      }
      if (value.size() > MaxDocumentBytes) {
        // Readers stop at the bound, so the document's whole size is not known here.
        Failed(key, "is larger than the limit of " + std::to_string(MaxDocumentBytes) + " bytes for a document");
        return std::nullopt;
      }
      return value;
    } catch (const std::exception& e) {
      Failed(key, std::string("could not be read: ") + e.what());
    } catch (...) {
      Failed(key, "could not be read");
    }
    return std::nullopt;
  }

  void Failed(const std::string& key, const std::string& error) {
    log.Error(DocumentError(key, error + "; loaded as empty"));
    // Every failure is logged, but only the first reaches the result: if "config" and "path" both
    // fail, failedKey stays "config".
    if (result.ok) result = {false, key, error};
  }

  template <class T> std::vector<T> Array(const std::string& key) {
    auto source = Text(key);
    if (!source) return {};
    std::string error;
    auto records = JsonHelper::TryFromJson<T>(*source, error);
    if (!records) {
      Failed(key, error);
      return {};
    }
    return std::move(*records);
  }

  std::optional<ConfigModel> Config() {
    auto source = Text("config");
    if (!source) return std::nullopt;
    std::string error;
    auto record = JsonHelper::TryObjectFromJson<ConfigModel>(*source, error);
    if (!record) Failed("config", error);
    return record;
  }
};

} // namespace

DocumentsResult LoadDocuments(const std::function<std::string(const std::string& key)>& text, platform::Log& log) {
  DataManager& data = DataManager::GetInstance();
  Loader loader{text, log};

  auto levels = loader.Array<LevelModel>("level");
  CheckLevels(levels, log);
  data.LoadLevels(std::move(levels), &log);

  auto config = loader.Config();
  // Looks only at a config that parsed; one that failed already has its error line and becomes the
  // default record below.
  if (config && config->gift.empty()) log.Error(DocumentError("config", "gift is empty; every gift is 0 steps"));
  data.LoadConfig(config ? std::move(*config) : ConfigModel{});

  auto monsters = loader.Array<MonsterConfigModel>("monster");
  // The checks come before the load because the load takes the records by move.
  for (const auto& m : monsters) CheckKindName("monster", "id", m.id.value_or(std::string()), log);
  data.LoadMonsters(std::move(monsters), &log);

  data.LoadPaths(loader.Array<WalkingPaths>("path"));

  auto obstacles = loader.Array<ObstacleModel>("obstacle");
  for (const auto& layout : obstacles)
    for (const auto& piece : layout.paths)
      CheckKindName("obstacle", "layout " + std::to_string(layout.id) + " type", piece.type, log);
  data.LoadObstacles(std::move(obstacles), &log);

  // Must follow the last read, since each read adds its text to the map being moved out.
  data.documentTexts = std::move(loader.texts);
  return loader.result;
}

} // namespace pondle
