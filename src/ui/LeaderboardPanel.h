#pragma once
#include "engine/Component.h"
#include "engine/Engine.h"
#include "online/Leaderboards.h"
#include "services/PlayServiceController.h"
#include <optional>
#include <string>
#include <vector>

namespace pondle::engine {
class Button;
class GameObject;
class Image;
class Text;
} // namespace pondle::engine

namespace pondle {

// The services' own leaderboard screen, shared by the headless and the web front-ends: an opaque panel
// over the scene with one table at a time (the "score" or "level" board, all time or today, or the daily
// game's board of its day), its top
// entries in aligned columns (rank, name, score, when) and the player's own row highlighted; when the
// player ranks below the entries shown, their own rank and best follow on a row of their own. It takes
// every touch until "Leaderboard.close" closes it.
//
// Controls: "Leaderboard.board.score", "Leaderboard.board.level", "Leaderboard.board.daily", "Leaderboard.period.all",
// "Leaderboard.period.day", "Leaderboard.close". Rows: "Leaderboard.rows[i]" (the row) with
// ".rank", ".name", ".score", ".when"; the own row "Leaderboard.own" with the same parts;
// "Leaderboard.empty" when a table has no entries; "Leaderboard.note"; "Leaderboard.day" (the daily board's day);
// "Leaderboard.gap" above the own row.
class LeaderboardPanel : public engine::Component {
public:
  // How the game not yet ranked (PlayServiceController::Unranked) reads in the own row: "-" for its rank.
  static constexpr const char* UnrankedName = "board.unranked.name"; // text ids
  static constexpr const char* UnrankedWhen = "board.unranked.when";
  // Above the own row ("Leaderboard.gap"), apart from the rows above it; for the game not yet ranked whose
  // total holds points the boards leave out, "This game: 785 +2 for steps left".
  static constexpr const char* GapText = "· · ·";

  // Builds the panel on top of the current scene, showing the all-time score board. A game on its
  // game-over board whose run has not gone out yet shows in the own row, marked as not ranked.
  static LeaderboardPanel& Show(engine::Engine& engine, online::Leaderboards boards);
  // Shows the table of `board` ("score" or "level") for all time or today, or the daily board ("daily").
  void Select(const std::string& board, bool today);
  void Close();

  // "2024-01-01 09:30" from local ticks.
  static std::string DateText(std::int64_t ticks) {
    return online::Leaderboards::DateText(ticks) + " " + online::Leaderboards::TimeText(ticks);
  }

  const std::string& Board() const { return board_; }
  bool Today() const { return today_; }

private:
  struct RowView {
    engine::GameObject* object = nullptr;
    engine::Image* back = nullptr;
    engine::Text *rank = nullptr, *name = nullptr, *score = nullptr, *when = nullptr;
  };
  static RowView MakeRow(engine::GameObject& parent, const std::string& name, float y);
  static void Fill(RowView& view, const online::Leaderboards::Row& row, bool striped);

  online::Leaderboards boards_;
  std::optional<PlayServiceController::UnrankedRun> unranked_;
  std::string board_ = "score";
  bool today_ = false;
  std::vector<RowView> rows_;
  RowView own_;
  engine::GameObject* ownGap_ = nullptr;
  engine::Text* empty_ = nullptr;
  engine::Text* scoreHeader_ = nullptr;
  engine::Image *scoreTab_ = nullptr, *levelTab_ = nullptr, *dailyTab_ = nullptr, *allTab_ = nullptr,
                *dayTab_ = nullptr;
  engine::Text* dayLabel_ = nullptr;
};

} // namespace pondle
