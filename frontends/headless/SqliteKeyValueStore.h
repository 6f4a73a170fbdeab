#pragma once
#include "headless/StoreRepair.h"
#include "online/KeyValueStore.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include <string>

struct sqlite3;

namespace pondle::headless {

// The device's values by key in one table of a SQLite file (in memory when the path is empty). Each write is
// one transaction: whatever stops it half-way (an error, the process dying) leaves the old value whole.
//
// Opening checks the file first: a damaged one is kept aside (`StoreRepair::AsideName`) and the store rebuilt
// from every entry that still reads, with one error line. A file of the earlier layout (tables saved_games,
// scores and profile) has its rows written as the device model's entries and those tables dropped, in one
// transaction.
class SqliteKeyValueStore : public online::KeyValueStore {
public:
  SqliteKeyValueStore(const std::string& path, platform::Clock& clock, platform::Log& log);
  ~SqliteKeyValueStore() override;
  SqliteKeyValueStore(const SqliteKeyValueStore&) = delete;
  SqliteKeyValueStore& operator=(const SqliteKeyValueStore&) = delete;

  std::optional<std::string> Get(const std::string& key) override;
  bool Set(const std::string& key, const std::string& value) override;
  void Remove(const std::string& key) override;
  std::string Where(const std::string& key) const override;

  // Injected faults for the writes that follow, until set back to None: a write that fails half-way (rolled
  // back) or a process that dies half-way through one (exit status 70). `reason` goes into the log line.
  enum class WriteFault { None, FailHalfWay, DieHalfWay };
  void SetWriteFault(WriteFault fault, const std::string& reason = {});

private:
  bool Exec(const char* sql);
  void Fail(const std::string& what);
  bool HasEarlierTables();
  // Writes the rows of the earlier layout as entries and drops its tables, all or nothing.
  void MoveEarlierLayout(const StoreRepair::Salvage& rows, bool quiet);

  std::string path_;
  sqlite3* db_ = nullptr;
  platform::Log& log_;
  WriteFault fault_ = WriteFault::None;
  std::string faultReason_;
};

} // namespace pondle::headless
