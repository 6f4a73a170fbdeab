#include "headless/StoreRepair.h"
#include "headless/SqlStatement.h"
#include "ui/LeaderboardPanel.h"
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <sqlite3.h>

namespace pondle::headless {

namespace fs = std::filesystem;

namespace {

constexpr int MaxProblemLines = 8; // integrity problems quoted in the description
constexpr std::size_t MaxDamageText = 300;
constexpr int MaxGaps = 1000;   // unreadable stretches a table scan steps over before it gives up
constexpr int SchemaFormat = 4; // what a rebuilt header declares
constexpr int PageSizes[] = {4096, 1024, 2048, 8192, 16384, 32768, 65536, 512};

bool IsDamageCode(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

// Whether the last error of `db` is damage of the file: corrupt, not a database, or a header that no version of
// SQLite reads (a schema format out of range reports a plain error, "unsupported file format", at every open).
bool IsDamage(sqlite3* db) {
  return db && (IsDamageCode(sqlite3_errcode(db)) || std::string(sqlite3_errmsg(db)) == "unsupported file format");
}

// A read-only database over `bytes`, which must outlive it. Null when SQLite refuses the bytes.
sqlite3* OpenBytes(std::vector<unsigned char>& bytes) {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  if (sqlite3_deserialize(db, "main", bytes.data(), sqlite3_int64(bytes.size()), sqlite3_int64(bytes.size()),
                          SQLITE_DESERIALIZE_READONLY) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  // Trust the file's own length over a page count in a header that claims more (a cut-short file).
  sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
  return db;
}

// Whether the schema reads and names at least one of the store's tables.
bool HasStoreTables(sqlite3* db) {
  SqlStatement tables(db, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND "
                          "name IN ('entries', 'saved_games', 'scores', 'profile')");
  return tables.Next() && tables.Int(0) > 0;
}

void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + std::size_t(i)] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Writes a plain header for pages of `pageSize` over the first 100 bytes: UTF-8, no free list, the page
// count taken from the length of the bytes.
void RebuildHeader(std::vector<unsigned char>& b, int pageSize) {
  std::fill(b.begin(), b.begin() + 100, 0);
  static const char magic[] = "SQLite format 3";
  std::copy(magic, magic + 16, b.begin()); // with its closing zero
  b[16] = static_cast<unsigned char>((pageSize == 65536 ? 1 : pageSize) >> 8);
  b[17] = static_cast<unsigned char>((pageSize == 65536 ? 1 : pageSize) & 0xFF);
  b[18] = b[19] = 1; // rollback journal
  b[21] = 64;        // payload fractions, fixed by the format
  b[22] = 32;
  b[23] = 32;
  Put32(b, 24, 1); // change counter; the "valid for" word at 92 stays 0, so the page count is not trusted
  Put32(b, 40, 1); // schema cookie
  Put32(b, 44, SchemaFormat);
  Put32(b, 56, 1); // UTF-8
  Put32(b, 96, SQLITE_VERSION_NUMBER);
}

// The database in `bytes` as it is, or through a rebuilt header when its own is gone; null when neither
// shows the store's tables. May rewrite the header in `bytes`.
sqlite3* OpenForReading(std::vector<unsigned char>& bytes) {
  if (bytes.size() < 512) return nullptr;
  if (sqlite3* db = OpenBytes(bytes)) {
    if (HasStoreTables(db)) return db;
    sqlite3_close(db);
  }
  for (int pageSize : PageSizes) {
    if (bytes.size() < std::size_t(pageSize)) continue;
    RebuildHeader(bytes, pageSize);
    if (sqlite3* db = OpenBytes(bytes)) {
      if (HasStoreTables(db)) return db;
      sqlite3_close(db);
    }
  }
  return nullptr;
}

// How a scan from a rowid goes: its first row reads, the table ends, or a page does not read.
enum class Probe { Reads, Ends, Fails };

Probe ProbeFrom(sqlite3* db, const char* sql, std::int64_t after) {
  SqlStatement scan(db, sql);
  scan.Bind(1, after);
  if (scan.Next()) return Probe::Reads;
  return scan.Ok() ? Probe::Ends : Probe::Fails;
}

// After a scan failed past `last`: the smallest rowid from which a scan reads again, found by growing
// jumps and then halving the stretch between the last failing and the first reading start. None when
// nothing after `last` reads.
std::optional<std::int64_t> StepOver(sqlite3* db, const char* sql, std::int64_t last) {
  std::int64_t failing = last;
  for (int k = 0; k < 63; ++k) {
    std::int64_t jump = std::int64_t(1) << k;
    if (last > std::numeric_limits<std::int64_t>::max() - jump) return std::nullopt;
    std::int64_t from = last + jump;
    Probe probe = ProbeFrom(db, sql, from);
    if (probe == Probe::Ends) return std::nullopt;
    if (probe == Probe::Fails) {
      failing = from;
      continue;
    }
    std::int64_t reading = from;
    while (reading - failing > 1) {
      std::int64_t mid = failing + (reading - failing) / 2;
      (ProbeFrom(db, sql, mid) == Probe::Fails ? failing : reading) = mid;
    }
    return reading;
  }
  return std::nullopt;
}

// Hands every row of a table scan that still reads to `take`. `sql` selects the rows whose rowid is
// above ?1 in rowid order, the rowid first, and names NOT INDEXED: only the table's own pages are read.
template <class Take> void ScanTable(sqlite3* db, const char* sql, Take take) {
  std::int64_t last = std::numeric_limits<std::int64_t>::min();
  for (int gap = 0; gap <= MaxGaps; ++gap) {
    SqlStatement scan(db, sql);
    if (!scan.Ok()) return; // the table is not in the schema that reads
    scan.Bind(1, last);
    while (scan.Next()) {
      last = scan.Int(0);
      take(scan);
    }
    if (scan.Ok()) return; // the end of the table
    auto resume = StepOver(db, sql, last);
    if (!resume) return;
    last = *resume;
  }
}

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

} // namespace

std::string StoreRepair::Salvage::Describe() const {
  std::vector<std::string> parts;
  if (!entries.empty()) {
    std::string keys;
    for (const auto& e : entries) keys += (keys.empty() ? "" : ", ") + e.key;
    parts.push_back(Plural(entries.size(), "entry", "entries") + " (" + keys + ")");
  }
  if (!saves.empty()) parts.push_back(Plural(saves.size(), "saved game version", "saved game versions"));
  if (!scores.empty()) parts.push_back(Plural(scores.size(), "score", "scores"));
  if (profile) parts.push_back("the profile");
  if (parts.empty()) return "nothing";
  std::string text = parts[0];
  for (std::size_t i = 1; i < parts.size(); ++i) text += (i + 1 == parts.size() ? " and " : ", ") + parts[i];
  return text;
}

std::string StoreRepair::Damage(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return {};
  auto size = fs::file_size(path, ec);
  if (ec) return {};
  if (size == 0) return "an empty file of 0 bytes";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // Not damage that a rebuild mends (no permission, no such file): the ordinary open reports it.
    std::string why = IsDamage(db) ? sqlite3_errmsg(db) : "";
    sqlite3_close(db);
    return why;
  }
  sqlite3_busy_timeout(db, 2000);
  std::string problems;
  bool sound = false;
  {
    SqlStatement check(db, "PRAGMA integrity_check(8)");
    int lines = 0;
    while (check.Next() && lines < MaxProblemLines) {
      std::string line = check.Text(0);
      if (line == "ok" && lines == 0) sound = true;
      for (const char* prefix : {"*** in database main ***\n"})
        if (line.rfind(prefix, 0) == 0) line.erase(0, std::char_traits<char>::length(prefix));
      std::replace(line.begin(), line.end(), '\n', ' ');
      problems += (lines++ ? "; " : "") + line;
    }
    if (!check.Ok()) {
      sound = false;
      // A busy or failing disk is not damage of the file.
      problems = IsDamage(db) ? sqlite3_errmsg(db) : "";
    }
  }
  if (sound) {
    // A sound file whose entries table is another's (other columns) would fail every read and write of every
    // launch: it is damage of the store, mended the same way.
    bool hasEntries = false;
    {
      SqlStatement table(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'entries'");
      hasEntries = table.Next();
    }
    if (hasEntries) {
      SqlStatement shape(db, "SELECT key, value, digest FROM entries LIMIT 0");
      if (!shape.Ok()) {
        sound = false;
        problems = std::string("its entries table is not the store's (") + sqlite3_errmsg(db) + ")";
      }
    }
  }
  sqlite3_close(db);
  if (sound) return {};
  if (problems.size() > MaxDamageText) problems = problems.substr(0, MaxDamageText) + "...";
  return problems;
}

StoreRepair::Salvage StoreRepair::Recover(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  sqlite3* db = OpenForReading(bytes);
  if (!db) return {};
  Salvage out = ReadRows(db);
  sqlite3_close(db);
  return out;
}

StoreRepair::Salvage StoreRepair::ReadRows(sqlite3* db) {
  Salvage out;
  ScanTable(db, "SELECT rowid, key, value, digest FROM entries NOT INDEXED WHERE rowid > ?1 ORDER BY rowid",
            [&](SqlStatement& row) {
              if (!row.Is(1, SQLITE_TEXT) || !(row.Is(2, SQLITE_TEXT) || row.Is(2, SQLITE_BLOB)) ||
                  !row.Is(3, SQLITE_INTEGER))
                return;
              auto bytes = row.Blob(2);
              std::string value(bytes.begin(), bytes.end());
              if (Digest(value) == row.Int(3)) out.entries.push_back({row.Text(1), std::move(value)});
            });
  ScanTable(db,
            "SELECT rowid, name, version, bytes, modified, played_ms FROM saved_games NOT INDEXED "
            "WHERE rowid > ?1 ORDER BY rowid",
            [&](SqlStatement& row) {
              if (!row.Is(1, SQLITE_TEXT) || !row.Is(2, SQLITE_INTEGER) || !row.Is(4, SQLITE_INTEGER) ||
                  !row.Is(5, SQLITE_INTEGER) || !(row.Is(3, SQLITE_BLOB) || row.Is(3, SQLITE_TEXT)))
                return;
              out.saves.push_back({row.Text(1), row.Int(2), row.Blob(3), row.Int(4), row.Int(5)});
            });
  ScanTable(db, "SELECT id, board, score, time FROM scores NOT INDEXED WHERE id > ?1 ORDER BY id",
            [&](SqlStatement& row) {
              if (row.Is(1, SQLITE_TEXT) && row.Is(2, SQLITE_INTEGER) && row.Is(3, SQLITE_INTEGER))
                out.scores.push_back({row.Int(0), row.Text(1), row.Int(2), row.Int(3)});
            });
  ScanTable(db, "SELECT id, name, created FROM profile NOT INDEXED WHERE id > ?1 ORDER BY id", [&](SqlStatement& row) {
    if (row.Int(0) == 1 && row.Is(1, SQLITE_TEXT) && row.Is(2, SQLITE_INTEGER))
      out.profile = ProfileRow{row.Text(1), row.Int(2)};
  });
  return out;
}

bool StoreRepair::Restore(sqlite3* db, const Salvage& rows) {
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  bool ok = true;
  for (const auto& e : rows.entries) {
    // Should two rows claim the same key (a damaged index let one in twice), the later row, the newer write, is kept.
    SqlStatement insert(db, "INSERT OR REPLACE INTO entries (key, value, digest) VALUES (?, ?, ?)");
    ok = ok && insert.Bind(1, e.key)
                   .Bind(2, std::vector<std::uint8_t>(e.value.begin(), e.value.end()))
                   .Bind(3, Digest(e.value))
                   .Run();
  }
  if (ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) return true;
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return false;
}

std::int64_t StoreRepair::Digest(const std::string& value) {
  std::uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : value) hash = (hash ^ c) * 1099511628211ull;
  return static_cast<std::int64_t>(hash);
}

std::string StoreRepair::AsideName(const std::string& path, std::int64_t ticks) {
  std::string stamp;
  for (char c : LeaderboardPanel::DateText(ticks))
    if (c >= '0' && c <= '9')
      stamp += c;
    else if (c == ' ')
      stamp += '-';
  std::string base = path + ".damaged-" + stamp;
  std::string name = base;
  std::error_code ec;
  for (int n = 2; fs::exists(name, ec) && n < 10000; ++n) name = base + "-" + std::to_string(n);
  return name;
}

} // namespace pondle::headless
