#pragma once
#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace pondle::headless {

// One prepared statement; values are always bound, never spliced into the text.
class SqlStatement {
public:
  SqlStatement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
  }
  ~SqlStatement() { sqlite3_finalize(stmt_); }
  SqlStatement(const SqlStatement&) = delete;
  SqlStatement& operator=(const SqlStatement&) = delete;

  bool Ok() const { return stmt_ != nullptr && !failed_; }
  SqlStatement& Bind(int i, const std::string& text) {
    if (stmt_ && sqlite3_bind_text(stmt_, i, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      failed_ = true;
    return *this;
  }
  SqlStatement& Bind(int i, std::int64_t value) {
    if (stmt_ && sqlite3_bind_int64(stmt_, i, value) != SQLITE_OK) failed_ = true;
    return *this;
  }
  SqlStatement& Bind(int i, const std::vector<std::uint8_t>& bytes) {
    // A zero-length blob still binds as a blob, not as NULL.
    if (stmt_ && sqlite3_bind_blob(stmt_, i, bytes.empty() ? "" : static_cast<const void*>(bytes.data()),
                                   int(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK)
      failed_ = true;
    return *this;
  }
  // True while a row is ready; false at the end or on an error (then Ok() is false).
  bool Next() {
    if (!Ok()) return false;
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) failed_ = true;
    return false;
  }
  // Runs a statement that gives no rows.
  bool Run() {
    Next();
    return Ok();
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, std::size_t(sqlite3_column_bytes(stmt_, column))) : std::string();
  }
  std::vector<std::uint8_t> Blob(int column) {
    auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
  }
  // Whether a column holds a value of `type` (SQLITE_INTEGER, SQLITE_TEXT, SQLITE_BLOB, ...).
  bool Is(int column, int type) { return sqlite3_column_type(stmt_, column) == type; }

private:
  sqlite3_stmt* stmt_ = nullptr;
  bool failed_ = false;
};

} // namespace pondle::headless
