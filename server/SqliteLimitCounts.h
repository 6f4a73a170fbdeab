#pragma once
#include "LimitCounts.h"
#include "Settings.h"
#include <mutex>
#include <string>

struct sqlite3;

namespace pondle::server {

// The shared limits' counts in the tables of a SQLite file that several server processes on one machine
// open. A connection of their own, whose commits do not wait for the disk: the counts matter for seconds,
// and the other connections' commits still reach the disk whole.
class SqliteLimitCounts : public LimitCounts {
public:
  SqliteLimitCounts(const std::string& path, const Settings& settings);
  ~SqliteLimitCounts() override;
  SqliteLimitCounts(const SqliteLimitCounts&) = delete;
  SqliteLimitCounts& operator=(const SqliteLimitCounts&) = delete;

  std::vector<double> Take(const std::vector<BucketTake>& takes, double now) override;
  std::vector<std::int64_t> Events(const std::string& key, std::int64_t since, std::int64_t most) override;
  void AddEvent(const std::string& key, std::int64_t at, std::int64_t forgotten) override;
  void Forget(double now, std::int64_t nowMillis) override;

private:
  void Exec(const char* text);
  std::mutex mutex_;
  std::int64_t busyMs_;
  sqlite3* db_ = nullptr;
};

} // namespace pondle::server
