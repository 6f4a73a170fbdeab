#pragma once
#include "headless/StoreRepair.h"
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace pondle::test {

// Byte-level damage to a SQLite file, the way a failing disk or a cut-short copy leaves one.
struct StoreDamage {
  std::string name;
  // Changes the file's bytes; `page(n)` gives the byte offset of page n (counted from 1).
  std::function<void(std::vector<unsigned char>& bytes, const std::function<std::size_t(int)>& page, int pageSize,
                     int rootOfIndex)>
      apply;
};

inline std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The page size of a sound file and the root page of the named table or index.
inline std::pair<int, int> PageSizeAndRoot(const std::string& path, const std::string& name) {
  sqlite3* db = nullptr;
  int pageSize = 0, root = 0;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      pageSize = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    if (sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_schema WHERE name = ?", -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(s) == SQLITE_ROW) root = sqlite3_column_int(s, 0);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return {pageSize, root};
}

// Writes `count` score reports to `board` as the device model keeps them, in the store at `path`.
inline void AddReports(const std::string& path, const std::string& board, int count) {
  std::string list;
  for (int i = 0; i < count; ++i)
    list += (i ? "," : "") + std::string(R"({"score":)") + std::to_string(i) + R"(,"time":)" + std::to_string(i) + "}";
  std::string value = "{\"" + board + "\":[" + list + "]}";
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO entries (key, value, digest) VALUES ('services.boards', ?, ?)",
                           -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_blob(s, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(s, 2, headless::StoreRepair::Digest(value));
      sqlite3_step(s);
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
}

// Applies `damage` to the file at `path`, whose index `index` locates the primary-key index.
inline void Damage(const std::string& path, const StoreDamage& damage, const std::string& index) {
  auto [pageSize, root] = PageSizeAndRoot(path, index);
  auto bytes = ReadBytes(path);
  damage.apply(
      bytes, [pageSize = pageSize](int n) { return std::size_t(n - 1) * std::size_t(pageSize); }, pageSize, root);
  WriteBytes(path, bytes);
}

// The kinds of damage after which the saved game still reads.
inline std::vector<StoreDamage> Damages() {
  auto scribble = [](std::vector<unsigned char>& b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to && i < b.size(); ++i) b[i] = static_cast<unsigned char>(0xA5 ^ (i * 31));
  };
  return {
      {"primary-key index page", [scribble](auto& b, auto& page, int size,
                                            int root) { scribble(b, page(root), page(root) + std::size_t(size)); }},
      {"overwritten header", [scribble](auto& b, auto&, int, int) { scribble(b, 0, 100); }},
      // a header field no SQLite reads: "unsupported file format" at every open
      {"schema format of no version", [](auto& b, auto&, int, int) { b[44] = b[45] = b[46] = 0, b[47] = 67; }},
      {"cut to half its pages",
       [](auto& b, auto& page, int size, int) { b.resize(page(int(b.size() / std::size_t(size) / 2) + 1)); }},
      {"damaged last page",
       [scribble](auto& b, auto&, int size, int) { scribble(b, b.size() - std::size_t(size), b.size()); }},
  };
}

} // namespace pondle::test
