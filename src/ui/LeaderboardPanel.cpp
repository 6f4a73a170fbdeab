#include "ui/LeaderboardPanel.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "text/Utf8.h"

namespace pondle {

using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vec2;

namespace {

// colours on the cream panel
constexpr Color kTitle = Color::Hex(0x5B3A1E);
constexpr Color kBody = Color::Hex(0x6E5238);
constexpr Color kStripe = Color::Hex(0xF6E3BC);
constexpr Color kOwnRow = Color::Hex(0xFFC94D);
constexpr Color kOwnText = Color::Hex(0x4A2A0C);

// layout, UI units from the panel's centre
constexpr Vec2 kPanelSize{670, 1180};
constexpr float kRowWidth = 610;
constexpr float kRowHeight = 54;
// Rows 54 high at a pitch of 58 leave 4 units between neighbours.
constexpr float kRowPitch = 58;
constexpr float kFirstRowY = 200;
// columns: left edge and width of each, so every row lines up with the header
constexpr float kRankX = -300, kRankW = 70;
// The name column ends at -215 + 200 = -15, 5 units short of the score column; the last column
// ends at 135 + 165 = 300, inside the row's half width of 305.
constexpr float kNameX = -215, kNameW = 200;
constexpr float kScoreX = -10, kScoreW = 135;
constexpr float kWhenX = 135, kWhenW = 165; // room for a whole date, 2024-01-01, at the body's size
constexpr float kRowText = 30;

GameObject& Element(GameObject& parent, const std::string& name, Vec2 position, Vec2 size) {
  // The new object is a child of `parent`, and its position is measured from the parent's centre
  // through the 0.5 anchors.
  GameObject& object = parent.engine().CreateObject(name, &parent);
  object.AddComponent<engine::RectTransform>().Place({0.5f, 0.5f}, position, size);
  return object;
}

Text& Label(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, const std::string& text,
            float fontSize, Color color, bool bold = false, Text::Align align = Text::Align::Center) {
  auto& label = Element(parent, name, position, size).AddComponent<Text>();
  label.text = parent.engine().Texts().Get(text); // a text id, or a text of its own
  label.fontSize = fontSize;
  label.color = color;
  label.bold = bold;
  label.align = align;
  return label;
}

// A label in a column: `left` and `width` in the row's units, centred on the row's height.
Text& Cell(GameObject& row, const std::string& name, float left, float width, const std::string& text, float size,
           Color color, Text::Align align, bool bold = false) {
  // Turns a left edge into a centre: the rank column at -300 with width 70 is placed at -300 + 35
  // = -265.
  return Label(row, name, {left + width / 2, 0}, {width, kRowHeight}, text, size, color, bold, align);
}

engine::Image& Tab(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, const std::string& text,
                   std::function<void()> onClick) {
  GameObject& object = Element(parent, name, position, size);
  auto& image = object.AddComponent<engine::Image>();
  image.rounded = true;
  object.AddComponent<engine::Button>().onClick = std::move(onClick);
  auto& label = Label(object, name + "Label", {0, 0}, size, text, 34, Color::White(), true);
  auto* rect = label.gameObject().GetComponent<engine::RectTransform>();
  // Anchors at opposite corners with no size difference stretch the label over the tab, replacing
  // the fixed size Label gave it.
  rect->anchorMin = {0, 0};
  rect->anchorMax = {1, 1};
  rect->sizeDelta = {0, 0};
  return image;
}

// Names are the server's (or "You"); a long one is cut at a character boundary so the columns hold.
std::string Shorten(const std::string& name, std::size_t maxBytes = 40) {
  if (name.size() <= maxBytes) return name;
  return std::string(text::CutToBytes(name, maxBytes)) + "…";
}

} // namespace

// Creates the texts empty; Fill must write them before the row means anything. The ".rank" style
// suffixes keep the names of the parts distinct from row to row.
LeaderboardPanel::RowView LeaderboardPanel::MakeRow(GameObject& parent, const std::string& name, float y) {
  RowView view;
  view.object = &Element(parent, name, {0, y}, {kRowWidth, kRowHeight});
  view.back = &view.object->AddComponent<engine::Image>();
  view.back->rounded = true;
  view.rank = &Cell(*view.object, name + ".rank", kRankX, kRankW, "", kRowText, kBody, Text::Align::Right, true);
  view.name = &Cell(*view.object, name + ".name", kNameX, kNameW, "", kRowText, kBody, Text::Align::Left);
  view.score = &Cell(*view.object, name + ".score", kScoreX, kScoreW, "", kRowText, kBody, Text::Align::Right, true);
  view.when = &Cell(*view.object, name + ".when", kWhenX, kWhenW, "", 24, kBody, Text::Align::Right);
  return view;
}

void LeaderboardPanel::Fill(RowView& view, const online::Leaderboards::Row& row, bool striped) {
  view.object->SetActive(true);
  const text::Catalogue& texts = view.object->engine().Texts();
  view.rank->text = texts.Get("board.rank", {{"rank", row.rank}});
  view.name->text = row.name.empty() ? texts.Get("board.you") : Shorten(row.name);
  view.score->text = std::to_string(row.score);          // the column's bare digits, as narrow as they come
  view.when->text = texts.Get(texts.ShortDay(row.when)); // a day, a time of today, or a text id
  // the player's own row stands out; the others alternate so a line is easy to follow across
  view.back->color = row.me ? kOwnRow : striped ? kStripe : Color{1, 1, 1, 0};
  for (Text* t : {view.rank, view.name, view.score, view.when}) t->color = row.me ? kOwnText : kBody;
  view.name->bold = row.me;
}

LeaderboardPanel& LeaderboardPanel::Show(engine::Engine& engine, online::Leaderboards boards) {
  GameObject& root = engine.CreateObject("Leaderboard.panel");
  auto& rect = root.AddComponent<engine::RectTransform>();
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {0, 0};
  auto& shade = root.AddComponent<engine::Image>();
  shade.sprite = "ui/shade";
  shade.color = Color{1, 1, 1, 0.9f};
  // A control with nothing to do: touches on the panel never reach the scene beneath.
  root.AddComponent<engine::Button>();
  auto& panel = root.AddComponent<LeaderboardPanel>();
  panel.boards_ = std::move(boards);
  panel.unranked_ = PlayServiceController::GetInstance().Unranked();

  GameObject& body = Element(root, "Leaderboard.body", {0, 0}, kPanelSize);
  auto& bodyImage = body.AddComponent<engine::Image>();
  bodyImage.sprite = "ui/panel"; // opaque: nothing of the scene shows through the rows
  bodyImage.rounded = true;

  Label(body, "Leaderboard.title", {0, 520}, {600, 80}, "board.title", 54, kTitle, true);
  panel.scoreTab_ = &Tab(body, "Leaderboard.board.score", {-205, 432}, {190, 84}, "board.score",
                         [&panel] { panel.Select("score", panel.today_); });
  panel.levelTab_ = &Tab(body, "Leaderboard.board.level", {0, 432}, {190, 84}, "board.level",
                         [&panel] { panel.Select("level", panel.today_); });
  panel.dailyTab_ = &Tab(body, "Leaderboard.board.daily", {205, 432}, {190, 84}, "board.daily",
                         [&panel] { panel.Select("daily", true); });
  panel.allTab_ = &Tab(body, "Leaderboard.period.all", {-150, 342}, {280, 72}, "board.allTime",
                       [&panel] { panel.Select(panel.board_ == "daily" ? "score" : panel.board_, false); });
  panel.dayTab_ = &Tab(body, "Leaderboard.period.day", {150, 342}, {280, 72}, "board.today",
                       [&panel] { panel.Select(panel.board_ == "daily" ? "score" : panel.board_, true); });
  // In place of the periods on the daily board: the day it is of.
  panel.dayLabel_ = &Label(body, "Leaderboard.day", {0, 342}, {600, 72}, "", 34, kTitle, true);

  GameObject& header = Element(body, "Leaderboard.header", {0, 268}, {kRowWidth, 44});
  Cell(header, "Leaderboard.header.rank", kRankX, kRankW, "board.header.rank", 26, kTitle, Text::Align::Right, true);
  Cell(header, "Leaderboard.header.name", kNameX, kNameW, "board.header.player", 26, kTitle, Text::Align::Left, true);
  panel.scoreHeader_ =
      &Cell(header, "Leaderboard.header.score", kScoreX, kScoreW, "board.score", 26, kTitle, Text::Align::Right, true);
  Cell(header, "Leaderboard.header.when", kWhenX, kWhenW, "board.header.when", 26, kTitle, Text::Align::Right, true);

  for (int i = 0; i < online::Leaderboards::Shown; ++i)
    panel.rows_.push_back(
        MakeRow(body, "Leaderboard.rows[" + std::to_string(i) + "]", kFirstRowY - float(i) * kRowPitch));
  float below = kFirstRowY - float(online::Leaderboards::Shown) * kRowPitch;
  panel.ownGap_ =
      &Label(body, "Leaderboard.gap", {0, below + 14}, {kRowWidth, 30}, GapText, 28, kBody, true).gameObject();
  panel.own_ = MakeRow(body, "Leaderboard.own", below - 30);
  panel.empty_ = &Label(body, "Leaderboard.empty", {0, kFirstRowY}, {kRowWidth, 60}, "board.empty", 34, kBody);
  Label(body, "Leaderboard.note", {0, -470}, {kRowWidth, 44}, engine.Texts().Get(panel.boards_.note), 26, kBody);

  GameObject& close = Element(body, "Leaderboard.close", {0, -535}, {300, 90});
  auto& closeImage = close.AddComponent<engine::Image>();
  closeImage.sprite = "ui/button";
  closeImage.rounded = true;
  close.AddComponent<engine::Button>().onClick = [&panel] { panel.Close(); };
  auto& closeLabel = Label(close, "LeaderboardCloseLabel", {0, 0}, {300, 90}, "common.close", 40, Color::White(), true);
  auto* labelRect = closeLabel.gameObject().GetComponent<engine::RectTransform>();
  labelRect->anchorMin = {0, 0};
  labelRect->anchorMax = {1, 1};
  labelRect->sizeDelta = {0, 0};

  const std::string& first = PlayServiceController::GetInstance().FirstBoard();
  panel.Select(first == "daily" ? "daily" : "score", first == "daily");
  return panel;
}

void LeaderboardPanel::Select(const std::string& board, bool today) {
  bool daily = board == "daily";
  if (daily) today = true; // a daily board is one day's
  board_ = board;
  today_ = today;
  scoreTab_->sprite = board == "score" ? "ui/button/blue" : "ui/button/grey";
  levelTab_->sprite = board == "level" ? "ui/button/blue" : "ui/button/grey";
  dailyTab_->sprite = daily ? "ui/button/blue" : "ui/button/grey";
  allTab_->sprite = today ? "ui/button/grey" : "ui/button/orange";
  dayTab_->sprite = today ? "ui/button/orange" : "ui/button/grey";
  allTab_->gameObject().SetActive(!daily);
  dayTab_->gameObject().SetActive(!daily);
  const text::Catalogue& texts = engine().Texts();
  scoreHeader_->text = texts.Get(board == "level" ? "board.level" : "board.score");

  const online::Leaderboards::Table* table = boards_.Find(board, today);
  dayLabel_->gameObject().SetActive(daily);
  dayLabel_->text = table && !table->day.empty() ? texts.Get("board.dailyOf", {{"day", texts.Day(table->day)}})
                                                 : texts.Get("daily.title");
  std::size_t shown = table ? std::min(table->rows.size(), rows_.size()) : 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (i < shown)
      Fill(rows_[i], table->rows[i], i % 2 == 0);
    else
      rows_[i].object->SetActive(false);
  }
  empty_->gameObject().SetActive(shown == 0);
  // the player's own rank and best, when the rows above do not already hold them
  bool ownShown = false;
  if (table && table->own)
    for (std::size_t i = 0; i < shown; ++i) ownShown = ownShown || table->rows[i].me;
  bool ownRow = table && table->own && !ownShown;
  std::string gapText = GapText;
  if (unranked_ && !daily) {
    // The game just played, before the services have ranked it, takes the own row's place.
    online::Leaderboards::Row game{0, UnrankedName, board == "level" ? unranked_->level : unranked_->score,
                                   UnrankedWhen, true};
    Fill(own_, game, false);
    own_.name->text = texts.Get(UnrankedName);
    own_.rank->text = "-";
    ownRow = true;
    // The game's own total may hold points the boards leave out: said above its row, with why.
    if (board != "level" && !unranked_->unrankedPoints.empty())
      gapText = texts.Get(
          "board.unranked.gap",
          {{"game", texts.Get(UnrankedName)}, {"score", unranked_->score}, {"points", unranked_->unrankedPoints}});
  } else if (ownRow) {
    online::Leaderboards::Row own = *table->own;
    own.me = true;
    Fill(own_, own, false);
  } else {
    own_.object->SetActive(false);
  }
  ownGap_->SetActive(ownRow);
  ownGap_->GetComponent<engine::Text>()->text = gapText;
}

void LeaderboardPanel::Close() { engine().Destroy(gameObject()); }

} // namespace pondle
