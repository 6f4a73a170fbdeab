/*
 * Turns tick counts into date and time text and builds leaderboard tables out of the scores a
 * device reported itself. FromReports collects the scores of each board, filters them once for all
 * time and once for the current day, sorts them and writes the best ones as ranked rows, using
 * DateText or TimeText for the last column. Nothing is shared between calls. Ticks count from 1
 * January of year 1, and the arithmetic expects them not to be negative.
 */
#include "online/Leaderboards.h"
#include "platform/Clock.h"
#include <algorithm>
#include <cstdio>

namespace pondle::online {

namespace {
constexpr std::int64_t TicksPerMinute = 60 * platform::Clock::TicksPerSecond;
constexpr std::int64_t TicksPerDay = 24 * 60 * TicksPerMinute;
} // namespace

const Leaderboards::Table* Leaderboards::Find(const std::string& board, bool today) const {
  for (const Table& table : tables)
    if (table.board == board && table.today == today) return &table;
  return nullptr;
}

std::string Leaderboards::DateText(std::int64_t ticks) {
  std::int64_t days = ticks / TicksPerDay;
  // Civil date from a day count (days from 1 March of year 0 make leap days fall at the end of a year).
  std::int64_t z = days + 306; // day 0 is 1 January of year 1, 306 days after 1 March of year 0
  // An era is 400 years, which is 146097 days. Day 0 gives z = 306, era 0, yoe 0, doy 306 and mp
  // 10, so day 1, month 1 and year 0 + 1: "0001-01-01".
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  std::int64_t mp = (5 * doy + 2) / 153;
  int day = int(doy - (153 * mp + 2) / 5 + 1);
  int month = int(mp < 10 ? mp + 3 : mp - 9);
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(year), month, day);
  return text;
}

std::string Leaderboards::TimeText(std::int64_t ticks) {
  int minuteOfDay = int(ticks % TicksPerDay / TicksPerMinute);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d", minuteOfDay / 60, minuteOfDay % 60);
  return text;
}

Leaderboards Leaderboards::FromReports(const std::vector<ReportedBoard>& reports, std::int64_t nowTicks,
                                       const std::string& scoreId, const std::string& levelId,
                                       const std::string& name) {
  Leaderboards out;
  for (auto [id, board] : {std::pair{scoreId, "score"}, std::pair{levelId, "level"}}) {
    std::vector<ReportedScore> all;
    for (const auto& b : reports)
      if (b.id == id) all.insert(all.end(), b.scores.begin(), b.scores.end());
    // Both tables are added even when no score is kept, so Find on the result gives a table
    // without rows here, not null.
    for (bool today : {false, true}) {
      std::vector<ReportedScore> kept;
      for (const auto& s : all)
        if (!today || s.time / TicksPerDay == nowTicks / TicksPerDay) kept.push_back(s);
      // best first; of equal scores the earlier one
      std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.score > b.score; });
      Table table{board, today, {}, std::nullopt};
      for (std::size_t i = 0; i < kept.size() && int(i) < Shown; ++i)
        table.rows.push_back(
            {int(i) + 1, name, kept[i].score, today ? TimeText(kept[i].time) : DateText(kept[i].time), i == 0});
      if (!table.rows.empty()) table.own = table.rows.front();
      out.tables.push_back(std::move(table));
    }
  }
  return out;
}

} // namespace pondle::online
