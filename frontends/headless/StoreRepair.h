#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace pondle::headless {

// Checks the device store's SQLite file and gets back what a damaged one still holds: its entries, or the rows
// of the tables a file of the earlier layout holds (saved_games, scores, profile). A damaged index
// must not hide rows (a damaged primary-key index makes a lookup by name find nothing), so rows are
// read by scans of the tables themselves that use no index, stepping over pages that do not read;
// a file whose header is gone is read through a copy with a rebuilt header.
class StoreRepair {
public:
  struct SavedRow {
    std::string name;
    std::int64_t version;
    std::vector<std::uint8_t> bytes;
    std::int64_t modified;
    std::int64_t playedMs;
  };
  struct ScoreRow {
    std::int64_t id;
    std::string board;
    std::int64_t score;
    std::int64_t time;
  };
  struct ProfileRow {
    std::string name;
    std::int64_t created;
  };
  struct EntryRow {
    std::string key;
    std::string value;
  };
  // The rows that still read.
  struct Salvage {
    std::vector<EntryRow> entries;
    // the earlier layout's
    std::vector<SavedRow> saves;
    std::vector<ScoreRow> scores;
    std::optional<ProfileRow> profile;
    bool Empty() const { return entries.empty() && !HasEarlierLayout(); }
    bool HasEarlierLayout() const { return !saves.empty() || !scores.empty() || profile; }
    // "2 entries (services, services.boards)", "1 saved game version, 12 scores and the profile", or "nothing".
    std::string Describe() const;
  };

  // What is wrong with the store file at `path`, in a few words; empty when it is sound or absent.
  // A hot journal left by a process that died half-way through a commit is rolled back first: that
  // is no damage.
  static std::string Damage(const std::string& path);
  // Every row of the store at `path` that still reads. Reads only: the file is left as it is.
  static Salvage Recover(const std::string& path);
  // Every row of the open store `db` that reads, by the same scans.
  static Salvage ReadRows(sqlite3* db);
  // Puts recovered entries into `db`, which holds the store's empty entries table. False when a write fails.
  static bool Restore(sqlite3* db, const Salvage& rows);
  // The check kept beside each entry's value (64-bit FNV-1a), by which a value that a damaged page cut short or
  // scribbled over is told from a whole one.
  static std::int64_t Digest(const std::string& value);
  // A name beside `path` for keeping a damaged file aside, stamped with the local date-time `ticks`
  // ("services.sqlite.damaged-20240101-0930", with "-2", "-3", ... when that name is taken).
  static std::string AsideName(const std::string& path, std::int64_t ticks);
};

} // namespace pondle::headless
