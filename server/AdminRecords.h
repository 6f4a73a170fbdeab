#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondle::server {

// What the operator's commands (`pondle-server admin`) read and change, beyond what the API does.

struct PlayerSummary {
  std::int64_t id = 0;
  std::string name;
  std::int64_t created = 0;
  bool banned = false;
};

struct StoredRun {
  std::string replayKey;
  std::int64_t player = 0;
  std::int64_t score = 0;
  std::int64_t level = 0;
  std::int64_t ticks = 0;
  std::int64_t created = 0;
  std::int64_t replayBytes = 0; // the kept replay, compressed; 0 when none is kept
};

struct StoredBest {
  std::string board;
  std::string period;
  std::int64_t value = 0;
  std::int64_t time = 0;
};

struct StoredSave {
  std::string name;
  std::int64_t version = 0;
  std::int64_t bytes = 0; // decoded size
  std::int64_t modified = 0;
};

struct PlayerDetail {
  PlayerSummary player;
  std::vector<StoredRun> runs;
  std::vector<StoredBest> bests;
  std::vector<StoredSave> saves;
};

// A player's saved games other than one name, for the quotas.
struct SaveUsage {
  std::int64_t count = 0;
  std::int64_t bytes = 0; // decoded size
};

// A kept replay: the run it belongs to and the replay's text, compressed (zlib).
struct KeptReplay {
  StoredRun run;
  std::string compressed;
};

} // namespace pondle::server
