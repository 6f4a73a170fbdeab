#pragma once
#include "text/Catalogue.h"
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondle::online {

// One score this device reported to a board, and every report of one board.
struct ReportedScore {
  std::int64_t score;
  std::int64_t time; // local ticks of the report
};
struct ReportedBoard {
  std::string id;
  std::vector<ReportedScore> scores;
};

// What the leaderboard screen shows: for each board ("score", "level") and period (all time, today), and the
// daily game's board of the day (board "daily", today), the
// top entries with ranks and names, and the player's own rank and best. Filled from the server's answers,
// or from this device's own reports when there is no server to ask.
struct Leaderboards {
  struct Row {
    int rank = 0;
    std::string name;
    std::int64_t score = 0;
    std::string when; // as shown: a date, or a time of day for today's board; may be empty
    bool me = false;  // the player's own entry
  };
  struct Table {
    std::string board; // "score", "level" or "daily" (the daily game's board of one day)
    bool today = false;
    std::vector<Row> rows;  // best first
    std::optional<Row> own; // the player's own rank and best, when the player has one
    std::string day;        // the daily board's day, YYYY-MM-DD
  };
  std::vector<Table> tables;
  text::Message note; // a line under the table ("Offline: this device's scores only"), may be empty

  static constexpr int Shown = 10; // entries per table

  // The table for a board and period; null when there is none.
  const Table* Find(const std::string& board, bool today) const;

  // This device's own reports as boards: its best games, all time and on the local day of `nowTicks`,
  // each named `name`. `scoreId` and `levelId` are the ids the reports were made under.
  static Leaderboards FromReports(const std::vector<ReportedBoard>& reports, std::int64_t nowTicks,
                                  const std::string& scoreId, const std::string& levelId, const std::string& name = "");
  // "2024-01-01" and "09:30" from local ticks.
  static std::string DateText(std::int64_t ticks);
  static std::string TimeText(std::int64_t ticks);
};

} // namespace pondle::online
