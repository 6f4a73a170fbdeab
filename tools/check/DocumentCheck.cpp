/*
 * Parses the five configuration documents, tests their values and the references between them, and
 * returns the findings as text with errors before warnings. CheckDocuments builds a Checker for
 * one run; Run first parses each document into an optional record, then runs the checks whose
 * documents loaded. Order matters: the monster and obstacle checks fill lookup tables that the
 * level check reads, so levels come last. Findings pass through Add, which counts them per rule
 * and stops listing a rule after its limit; SumUpUnlisted then adds one line for the rest of each
 * such rule.
 */
#include "DocumentCheck.h"
#include "art/Catalog.h"
#include "data/ConfigModel.h"
#include "data/Documents.h"
#include "data/JsonHelper.h"
#include "data/LevelModel.h"
#include "data/MonsterConfigModel.h"
#include "data/ObstacleModel.h"
#include "data/Util.h"
#include "data/WalkingPaths.h"
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <set>

namespace pondle::check {

// The values fill PictureCounts in its member order (monsters, killers, bonus, obstacles), so
// reordering those members would silently swap the counts.
PictureCounts PictureCounts::FromArt() {
  return {int(art::MonsterKinds().size()), int(art::KillerKinds().size()), int(art::BonusKinds().size()),
          int(art::ObstacleKinds().size())};
}

namespace {

// Monsters the game keeps walking at once: the normal cap, and the cap of the bonus stage.
constexpr int MonsterCap = 10;
// CheckLevels compares the number of routes with these caps: a level needs 10 routes plus one per
// killer, and 20 if it has a bonus stage.
constexpr int BonusStageCap = 20;
// No level set means a step, point or target count beyond this; the game holds its sums at the int range, but
// a value past it is a slip of the keyboard.
constexpr long long SensibleLimit = 1'000'000;
// The dot counts the game's board is built with, whatever the configuration asks.
constexpr int MinDots = 2;
// CheckConfig reports a count outside 2 to 100, while Columns and Rows clamp it, so the later
// checks still measure against the board that gets built.
constexpr int MaxDots = 100;

std::string Quote(const std::string& s) { return "\"" + s + "\""; }
std::string Index(const std::string& array, std::size_t i) { return array + "[" + std::to_string(i) + "]"; }

class Checker {
public:
  // Keeps a reference to texts, not a copy, so the map must outlive the Checker.
  Checker(const std::map<std::string, std::string>& texts, const PictureCounts& pictures)
      : texts_(texts), pictures_(pictures) {}

  // Good for one call per Checker: the tables and counters are not reset, and the findings are
  // moved out at the end.
  std::vector<Problem> Run() {
    config_ = Object<ConfigModel>("config");
    levels_ = Array<LevelModel>("level");
    monsters_ = Array<MonsterConfigModel>("monster");
    paths_ = Array<WalkingPaths>("path");
    obstacles_ = Array<ObstacleModel>("obstacle");
    if (config_) CheckConfig();
    if (monsters_) CheckMonsters();
    if (config_ && paths_) CheckPaths();
    if (config_ && obstacles_) CheckObstacles();
    if (levels_) CheckLevels();
    SumUpUnlisted();
    // Comes after SumUpUnlisted so that the summary lines of error rules also move ahead of the
    // warnings. The partition is stable, so each group keeps the order in which its findings were
    // made.
    std::stable_partition(problems_.begin(), problems_.end(), [](const Problem& p) { return p.error; });
    return std::move(problems_);
  }

private:
  void Error(const std::string& doc, const std::string& where, const std::string& what) { Add(true, doc, where, what); }
  void Warning(const std::string& doc, const std::string& where, const std::string& what) {
    Add(false, doc, where, what);
  }
  // Lists a rule's first 20 findings. The 21st only supplies the sample wording for the summary
  // line, and later ones only raise the count.
  void Add(bool error, const std::string& doc, const std::string& where, const std::string& what) {
    Rule& rule = rules_[RuleKey(error, doc, what)];
    if (++rule.count > ProblemsListedPerRule) {
      if (rule.count == ProblemsListedPerRule + 1) rule.doc = doc, rule.what = what, rule.error = error;
      return;
    }
    problems_.push_back({error, doc + ".json: " + (where.empty() ? "" : where + ": ") + what});
  }
  // One rule's problems differ only in their numbers and quoted names.
  static std::string RuleKey(bool error, const std::string& doc, const std::string& what) {
    // The error "1 is below 2: the board needs 2 columns" in config gives the key "E config # is
    // below #: the board needs # columns". The field's place is not part of the key, so findings
    // with the same wording in different fields share one limit.
    std::string key = (error ? "E " : "W ") + doc + " ";
    bool quoted = false;
    for (char c : what) {
      if (c == '"')
        quoted = !quoted, key += c;
      else if (quoted)
        continue;
      else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
        // A run of digits and minus signs becomes one mark, so -5 and 1200 give the same key. The
        // prefix above keeps key non-empty, which back() requires.
        if (key.back() != '#') key += '#';
      } else
        key += c;
    }
    return key;
  }
  // Appends to problems_ directly: going through Add would count the summary as a finding and
  // could insert into rules_ during this loop. With 25 findings of a rule, 20 are listed and rest
  // is 5, which also becomes the line's count, so a caller that adds up the counts still gets 25.
  void SumUpUnlisted() {
    for (const auto& [key, rule] : rules_)
      if (rule.count > ProblemsListedPerRule) {
        int rest = rule.count - ProblemsListedPerRule;
        problems_.push_back(
            {rule.error, rule.doc + ".json: " + std::to_string(rest) + " more like \"" + rule.what + "\" not listed",
             rest});
      }
  }
  struct Rule {
    int count = 0;
    bool error = true;
    std::string doc, what; // of the first problem not listed
  };
  std::map<std::string, Rule> rules_;

  // Warns on a step, point or count far outside what any level set uses.
  void Sensible(const std::string& doc, const std::string& where, long long value) {
    // Both bounds themselves pass: 1000000 gives no warning, 1000001 does.
    if (value > SensibleLimit || value < -SensibleLimit)
      Warning(doc, where,
              std::to_string(value) + " is far outside any sensible size (beyond " + std::to_string(SensibleLimit) +
                  " either way): sums that use it stop at the int range");
  }

  // Returns the stored text, or null after reporting why it is unusable, so callers must not
  // report it again. The pointer refers into texts_.
  const std::string* Text(const std::string& key) {
    auto it = texts_.find(key);
    if (it == texts_.end() || it->second.empty()) {
      Error(key, "", "missing or empty: the game loads it as empty");
      return nullptr;
    }
    if (it->second.size() > MaxDocumentBytes) {
      // The reader stops at the bound, so the document's whole size is not known.
      Error(key, "",
            "is larger than the limit of " + std::to_string(MaxDocumentBytes) +
                " bytes for a document: the game loads it as empty");
      return nullptr;
    }
    return &it->second;
  }

  // An empty optional means the document is missing, too large or unparsable, and that the error
  // is already reported. Run tests for it before checking the content.
  template <class T> std::optional<T> Object(const std::string& key) {
    const std::string* text = Text(key);
    if (!text) return std::nullopt;
    std::string error;
    auto record = JsonHelper::TryObjectFromJson<T>(*text, error);
    if (!record) Error(key, "", error + "; the game loads it as empty");
    return record;
  }

  // Same contract as Object, for a document that holds a list. A list that loads with no records
  // is a separate case, which CheckPaths and CheckLevels report themselves.
  template <class T> std::optional<std::vector<T>> Array(const std::string& key) {
    const std::string* text = Text(key);
    if (!text) return std::nullopt;
    std::string error;
    auto records = JsonHelper::TryFromJson<T>(*text, error);
    if (!records) Error(key, "", error + "; the game loads it as empty");
    return records;
  }

  // ---- config

  void CheckConfig() {
    const ConfigModel& c = *config_;
    if (c.column < 2) Error("config", "column", std::to_string(c.column) + " is below 2: the board needs 2 columns");
    if (c.row < 2) Error("config", "row", std::to_string(c.row) + " is below 2: the board needs 2 rows");
    if (c.column > MaxDots)
      Error("config", "column",
            std::to_string(c.column) + " is above " + std::to_string(MaxDots) + ": the game builds " +
                std::to_string(MaxDots));
    if (c.row > MaxDots)
      Error("config", "row",
            std::to_string(c.row) + " is above " + std::to_string(MaxDots) + ": the game builds " +
                std::to_string(MaxDots));
    if (c.gift.empty()) Error("config", "gift", "is empty: the menu's gift has no size to draw");
    for (std::size_t i = 0; i < c.gift.size(); ++i) {
      if (c.gift[i] <= 0) Warning("config", Index("gift", i), std::to_string(c.gift[i]) + " gives no steps");
      Sensible("config", Index("gift", i), c.gift[i]);
    }
    Sensible("config", "initial_step", c.initial_step);
    Sensible("config", "balance_step", c.balance_step);
    if (c.initial_step <= 3)
      Error("config", "initial_step", std::to_string(c.initial_step) + " ends the game at its first line");
    if (c.balance_step < 0) Warning("config", "balance_step", "is negative: leftover steps lower the score");
    if (c.bonus_speed <= 0) Error("config", "bonus_speed", "must be above 0: monsters stand still in a bonus stage");
    if (c.android_version.empty()) Warning("config", "android_version", "is empty: no update is ever offered");
    if (c.combo.empty()) Warning("config", "combo", "is empty: no catch is ever a combo");
    // Only ids from 1 to 4 enter this set, because the range test comes first: two bands with id 7
    // give two range warnings and no duplicate warning.
    std::set<int> ids;
    for (std::size_t i = 0; i < c.combo.size(); ++i) {
      const Combo& band = c.combo[i];
      std::string at = Index("combo", i);
      if (band.id < 1 || band.id > 4)
        Warning("config", at + ".id", std::to_string(band.id) + " is not 1 to 4: no combo sound and no meter step");
      else if (!ids.insert(band.id).second)
        Warning("config", at + ".id", std::to_string(band.id) + " is used by an earlier band");
      if (band.label.empty()) Warning("config", at + ".label", "is empty: the combo flies no text");
      if (band.reward < 1) Warning("config", at + ".reward", std::to_string(band.reward) + " takes the catch's points");
      Sensible("config", at + ".reward", band.reward);
      if (band.min < 1) Warning("config", at + ".min", std::to_string(band.min) + " makes every catch this combo");
      if (band.max < band.min) Warning("config", at + ".max", "is below min");
    }
  }

  // ---- monster

  void CheckMonsters() {
    // A repeated id is reported, and byId_ keeps pointing at the first record that used it.
    std::set<std::string> ids;
    for (std::size_t i = 0; i < monsters_->size(); ++i) {
      const MonsterConfigModel& m = (*monsters_)[i];
      std::string at = Index("data", i);
      // A missing id and an empty one are treated alike: both are reported and neither enters
      // byId_.
      std::string id = m.id.value_or("");
      if (id.empty())
        Error("monster", at + ".id", "is empty");
      else if (!ids.insert(id).second)
        Error("monster", at + ".id", Quote(id) + " repeats an earlier record");
      else
        byId_[id] = &m;
      if (m.speed <= 0) Error("monster", at + ".speed", "must be above 0: the monster never walks");
      if (m.break_time <= 0) Warning("monster", at + ".break_time", "breaks through every wall at once");
      if (m.step_reward < 0) Warning("monster", at + ".step_reward", "is negative: a catch costs steps");
      Sensible("monster", at + ".score", m.score);
      Sensible("monster", at + ".step_reward", m.step_reward);
    }
    // Has to follow the loop, since byId_ is complete only then.
    for (const char* kind : {"R01", "R02", "R03"})
      if (!byId_.count(kind))
        Error("monster", "data", std::string("has no record ") + Quote(kind) + ": that bonus monster gives no steps");
  }

  // ---- path

  bool InsidePathGrid(int x, int y) const { return x >= 0 && y >= 0 && x < PathCol() && y < PathRow(); }
  // The board the game builds: it holds the dot counts to 2 .. 100.
  int Columns() const { return std::clamp(config_->column, MinDots, MaxDots); }
  int Rows() const { return std::clamp(config_->row, MinDots, MaxDots); }
  // Inner dots sit at odd coordinates with a cell on either side, so n dots give 2n - 3 cells: 8
  // columns give x from 0 to 12, and the minimum of 2 gives a single cell. Needs config_ to be
  // set, as do the other grid helpers.
  int PathCol() const { return 2 * Columns() - 3; }
  // With 10 rows this is 17. A board of 8 by 10 dots then has 13 x 17 = 221 path cells, of which 6
  // x 8 = 48 are dot cells, leaving 173 for BoardCells.
  int PathRow() const { return 2 * Rows() - 3; }
  // The cells of the path grid a thorn may take (every cell but the dot cells).
  int BoardCells() const { return PathCol() * PathRow() - (Columns() - 2) * (Rows() - 2); }

  // Needs config_ besides paths_, because the grid size comes from the configuration. Each cell is
  // tested by itself, against the cells before it in its route, and against its direct
  // predecessor.
  void CheckPaths() {
    if (paths_->empty()) Error("path", "data", "holds no route: no monster ever walks");
    for (std::size_t i = 0; i < paths_->size(); ++i) {
      const auto& route = (*paths_)[i].path;
      std::string at = Index("data", i) + ".path";
      // A route that is too short is still walked below, so a bad single cell is reported as well.
      if (route.size() < 2) Error("path", at, "has " + std::to_string(route.size()) + " cells; a route needs 2");
      std::set<std::pair<int, int>> seen;
      for (std::size_t k = 0; k < route.size(); ++k) {
        const Point& p = route[k];
        std::string cell = Index(at, k) + " (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")";
        // The bounds test comes first, so the dot test sees no negative coordinate, for which % 2
        // gives 0 or -1 and never 1.
        if (!InsidePathGrid(p.x, p.y))
          Error("path", cell,
                "lies outside the path grid of " + std::to_string(PathCol()) + " x " + std::to_string(PathRow()) +
                    " cells");
        else if (p.x % 2 == 1 && p.y % 2 == 1)
          Error("path", cell, "is a dot cell; no route may run through a dot");
        if (!seen.insert({p.x, p.y}).second)
          Warning("path", cell, "repeats an earlier cell of the route: its monster blocks itself");
        if (k > 0) {
          const Point& q = route[k - 1];
          // Neighbours share a side, so the two distances must add up to exactly 1. From (3, 4) to
          // (4, 5) the sum is 2, a diagonal. A cell repeated directly gives 0 and so gets this
          // error besides the warning above.
          if (std::abs(p.x - q.x) + std::abs(p.y - q.y) != 1)
            Error("path", cell, "is not a neighbour of the cell before it");
        }
      }
    }
  }

  // ---- obstacle

  void CheckObstacles() {
    // A repeated layout id is reported, but the pieces of that layout are still checked.
    std::set<int> ids;
    for (std::size_t i = 0; i < obstacles_->size(); ++i) {
      const ObstacleModel& layout = (*obstacles_)[i];
      std::string at = Index("data", i);
      if (layout.id == 0) Warning("obstacle", at + ".id", "0 is the map value of levels without a layout");
      if (!ids.insert(layout.id).second)
        Error("obstacle", at + ".id", std::to_string(layout.id) + " repeats an earlier layout");
      else
        layoutIds_.insert(layout.id);
      for (std::size_t k = 0; k < layout.paths.size(); ++k) {
        const ObstaclePath& piece = layout.paths[k];
        std::string where = Index(at + ".paths", k);
        Picture("obstacle", where + ".type", piece.type, pictures_.obstacles, "obstacle");
        // Two coordinate systems apply: a piece on the walking path uses the finer path grid, any
        // other piece the dot grid. On a board 8 columns wide, x = 10 is valid for the first (0 to
        // 12) and outside for the second (0 to 7).
        if (piece.isWalkingPath) {
          if (!InsidePathGrid(piece.x, piece.y))
            Error("obstacle", where, Position(piece) + " lies outside the path grid");
          else if (piece.x % 2 == 1 && piece.y % 2 == 1)
            Error("obstacle", where, Position(piece) + " is a dot cell; a block needs a path cell");
          if (piece.type == "Ob01") Warning("obstacle", where + ".type", "\"Ob01\" is the thorn picture");
        } else if (piece.x < 0 || piece.y < 0 || piece.x >= Columns() || piece.y >= Rows()) {
          Error("obstacle", where,
                Position(piece) + " lies outside the dot grid of " + std::to_string(Columns()) + " x " +
                    std::to_string(Rows()) + " dots");
        }
      }
    }
  }

  static std::string Position(const ObstaclePath& piece) {
    return "(" + std::to_string(piece.x) + ", " + std::to_string(piece.y) + ")";
  }

  // The picture number of `name` must select an element of an array of `count` pictures.
  void Picture(const std::string& doc, const std::string& where, const std::string& name, int count,
               const std::string& array) {
    // The index counts from 0 and the message from 1: index 6 with 6 pictures is reported as
    // picture 7 of 6.
    int index = Util::GetMonsterId(name);
    // The size test must come first, since a shorter name has no second-last character to read.
    // The casts keep negative char values away from std::isdigit, whose behaviour is undefined for
    // them.
    bool numbered = name.size() >= 2 && std::isdigit(static_cast<unsigned char>(name[name.size() - 1])) &&
                    std::isdigit(static_cast<unsigned char>(name[name.size() - 2]));
    if (!numbered)
      Error(doc, where, Quote(name) + " does not end in a two-digit picture number");
    else if (index < 0 || index >= count)
      Error(doc, where,
            Quote(name) + " selects picture " + std::to_string(index + 1) + " of " + std::to_string(count) + " " +
                array + " pictures");
  }

  // ---- level

  void Kind(const std::string& where, const std::string& name, int pictures, const std::string& array) {
    // Picture and record are checked independently, so one name can give two errors.
    Picture("level", where, name, pictures, array);
    // Skipped when monster.json did not load; otherwise each kind a level names would be reported
    // as unknown.
    if (monsters_ && !byId_.count(name)) Error("level", where, Quote(name) + " has no record in monster.json");
  }

  void CheckLevels() {
    if (levels_->empty()) Error("level", "data", "holds no level: the game is won at once");
    std::set<int> numbers;
    // -1 marks a path document that did not load and switches the route checks off below; 0 is a
    // real count and fails them.
    int paths = paths_ ? int(paths_->size()) : -1;
    for (std::size_t i = 0; i < levels_->size(); ++i) {
      const LevelModel& lv = (*levels_)[i];
      std::string at = Index("data", i);
      // Levels must be numbered by position. With 1, 2, 4, 5 the third record expects 3 and the
      // fourth expects 4, so both records after the gap are reported. A repeated number gets only
      // the repeat error.
      int expected = int(i) + 1;
      if (!numbers.insert(lv.level).second)
        Error("level", at + ".level", std::to_string(lv.level) + " repeats an earlier level");
      else if (lv.level != expected)
        Error("level", at + ".level",
              std::to_string(lv.level) + " breaks the run 1, 2, 3, ...: expected " + std::to_string(expected));

      if (lv.target_rate < 0 || lv.target_rate > 100)
        Warning("level", at + ".target_rate", std::to_string(lv.target_rate) + " is not a percentage");
      if (lv.clear_stage_step < 0) Warning("level", at + ".clear_stage_step", "is negative");
      Sensible("level", at + ".clear_stage_step", lv.clear_stage_step);
      if (lv.thorn_count < 0) Warning("level", at + ".thorn_count", "is negative: no thorns");
      if (config_ && lv.thorn_count > BoardCells())
        Warning("level", at + ".thorn_count",
                std::to_string(lv.thorn_count) + " is more than the board's " + std::to_string(BoardCells()) +
                    " cells: the game places " + std::to_string(BoardCells()));

      for (std::size_t k = 0; k < lv.monster_type.size(); ++k) {
        Kind(Index(at + ".monster_type", k), lv.monster_type[k], pictures_.monsters, "monster");
        // A name without a record is passed over here; Kind reports it when the monster document
        // loaded.
        auto m = byId_.find(lv.monster_type[k]);
        if (m != byId_.end() && m->second->score <= 0)
          Warning("level", Index(at + ".monster_type", k), Quote(lv.monster_type[k]) + " scores nothing");
      }
      for (std::size_t k = 0; k < lv.disturb.size(); ++k) {
        Kind(Index(at + ".disturb", k), lv.disturb[k], pictures_.killers, "killer");
        // The reverse of the test above: a catchable monster should have a positive score, a
        // killer should not.
        auto m = byId_.find(lv.disturb[k]);
        if (m != byId_.end() && m->second->score > 0)
          Warning("level", Index(at + ".disturb", k),
                  Quote(lv.disturb[k]) + " has a score: a killer walks with the looks of a catchable monster");
      }
      CheckTargets(lv, at);
      CheckBonus(lv, at, i + 1 == levels_->size());

      if (lv.map != 0 && obstacles_ && !layoutIds_.count(lv.map))
        Error("level", at + ".map", std::to_string(lv.map) + " names no layout in obstacle.json");

      if (paths >= 0) {
        // Killers take routes on top of the monster cap. With 2 killers, needed is 12: 11 routes
        // give the error, 12 give the warning because none is spare, and 13 pass.
        int needed = MonsterCap + int(lv.disturb.size());
        if (paths < needed)
          Error("level", at + ".disturb",
                std::to_string(paths) + " routes cannot carry " + std::to_string(MonsterCap) + " monsters and " +
                    std::to_string(lv.disturb.size()) + (lv.disturb.size() == 1 ? " killer" : " killers"));
        else if (paths < needed + 1)
          Warning("level", at, "no route is left for a bonus monster");
        // Tested apart from the count above, because 13 routes can carry a level with 2 killers
        // and still fall short of the 20 for its bonus stage.
        if (lv.HasBonus() && paths < BonusStageCap)
          Error("level", at + ".bonus",
                std::to_string(paths) + " routes cannot carry the " + std::to_string(BonusStageCap) +
                    " monsters of a bonus stage");
      }
    }
  }

  void CheckTargets(const LevelModel& lv, const std::string& at) {
    const Achivement& a = lv.achivement;
    std::string where = at + ".achivement";
    if (a.first.empty()) Error("level", where + ".first", "is empty: every level needs a first target");
    // An empty name marks an unused slot, and slots have to be filled from the front.
    if (!a.third.empty() && a.second.empty())
      Error("level", where + ".third", Quote(a.third) + " is set without a second target");
    // target refers into the level record without copying, so a Slot must not outlive this call.
    struct Slot {
      const char* name;
      const std::string& target;
      int count;
    };
    Slot slots[] = {
        {"first", a.first, a.first_count}, {"second", a.second, a.second_count}, {"third", a.third, a.third_count}};
    // Serves two tests: it finds a target named twice, and after the loop it tells which monster
    // kinds are targets.
    std::set<std::string> seen;
    for (const Slot& slot : slots) {
      if (slot.target.empty()) continue;
      std::string member = where + "." + slot.name;
      if (!seen.insert(slot.target).second) Error("level", member, Quote(slot.target) + " is already a target");
      // "Combo" is a target but not a monster kind, so it has no picture or record to look up.
      if (slot.target != "Combo") Kind(member, slot.target, pictures_.monsters, "monster");
      if (slot.count <= 0)
        Warning("level", member + "_count", std::to_string(slot.count) + ": the target is met before play");
      Sensible("level", member + "_count", slot.count);
    }
    // An empty monster_type fails too, because any_of over nothing is false. With kinds A and B
    // that are both targets the error appears; adding a kind C clears it.
    bool nonTarget = std::any_of(lv.monster_type.begin(), lv.monster_type.end(),
                                 [&](const std::string& k) { return !seen.count(k); });
    if (!nonTarget) Error("level", at + ".monster_type", "holds no kind that is not a target");
  }

  void CheckBonus(const LevelModel& lv, const std::string& at, bool last) {
    std::string where = at + ".bonus";
    if (!lv.HasBonus()) {
      if (lv.next_bonus) Warning("level", at + ".next_bonus", "is true, but the level has no bonus stage");
      return;
    }
    // Reached only when HasBonus() holds; the dereference relies on that early return.
    const auto& names = *lv.bonus.monster;
    if (names.empty()) Error("level", where + ".monster", "is empty: the bonus stage spawns nothing");
    for (std::size_t k = 0; k < names.size(); ++k)
      Kind(Index(where + ".monster", k), names[k], pictures_.monsters, "monster");
    if (lv.bonus.time < 1) Error("level", where + ".time", std::to_string(lv.bonus.time) + " is below 1 second");
    if (last) Warning("level", where, "the last level never leads into its bonus stage");
  }

  const std::map<std::string, std::string>& texts_;
  PictureCounts pictures_;
  std::vector<Problem> problems_;
  // This and the four members below stay unset when their document could not be used, so test them
  // before dereferencing.
  std::optional<ConfigModel> config_;
  std::optional<std::vector<LevelModel>> levels_;
  std::optional<std::vector<MonsterConfigModel>> monsters_;
  std::optional<std::vector<WalkingPaths>> paths_;
  std::optional<std::vector<ObstacleModel>> obstacles_;
  // Points into monsters_, so that vector must not change once CheckMonsters has filled this map.
  std::map<std::string, const MonsterConfigModel*> byId_;
  // Filled by CheckObstacles and read by CheckLevels to resolve a level's map number.
  std::set<int> layoutIds_;
};

} // namespace

// The Checker lives only for this expression, so the reference it holds need last no longer than
// the call.
std::vector<Problem> CheckDocuments(const std::map<std::string, std::string>& texts, const PictureCounts& pictures) {
  return Checker(texts, pictures).Run();
}

} // namespace pondle::check
