/*
 * Builds the leaderboard screen as a tree of engine objects under one root and turns stored ticks
 * into date text. Show creates the root first, then walks down the screen with a running y, adding
 * a title and score rows for each board in the order given. The panel component sits on the root,
 * and the close button calls back into it, so closing destroys that root object.
 */
#include "headless/LeaderboardPanel.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "platform/Clock.h"
#include <cstdio>

namespace pondle::headless {

namespace {

// The position is an offset from the middle of the parent, and Show gives lower lines smaller y
// values.
engine::GameObject& Element(engine::Engine& engine, const std::string& name, engine::GameObject* parent,
                            engine::Vec2 position, engine::Vec2 size) {
  engine::GameObject& object = engine.CreateObject(name, parent);
  object.AddComponent<engine::RectTransform>().Place({0.5f, 0.5f}, position, size);
  return object;
}

engine::Text& Label(engine::GameObject& object, const std::string& text, float fontSize,
                    engine::Text::Align align = engine::Text::Align::Center) {
  auto& label = object.AddComponent<engine::Text>();
  label.text = text;
  label.fontSize = fontSize;
  label.align = align;
  return label;
}

// A board's id as a player reads it: "score_ranking" shows as "Score ranking".
std::string BoardTitle(std::string id) {
  for (char& c : id)
    if (c == '_') c = ' ';
  // Only a lower-case ASCII first letter is raised; an empty id, or one starting with a digit,
  // passes through unchanged.
  if (!id.empty() && id[0] >= 'a' && id[0] <= 'z') id[0] = char(id[0] - 'a' + 'A');
  return id;
}
} // namespace

std::string LeaderboardPanel::DateText(std::int64_t ticks) {
  // Whole minutes are enough for the text, so seconds are cut off, not rounded: 09:30:59 still
  // shows as 09:30.
  std::int64_t minutes = ticks / (60 * platform::Clock::TicksPerSecond);
  std::int64_t days = minutes / (24 * 60);
  int minuteOfDay = int(minutes % (24 * 60));
  // Civil date from a day count (days from 1 March of year 0 make leap days fall at the end of a year).
  std::int64_t z = days + 306; // day 0 is 1 January of year 1, 306 days after 1 March of year 0
  // The Gregorian calendar repeats every 146097 days (400 years). Day 738885, 1 January 2024,
  // gives z 739191, era 5 and day 8706 of that era.
  std::int64_t era = z / 146097;
  std::int64_t doe = z - era * 146097;
  // Takes the leap days out before dividing by 365: 8706 less 5 is 8701, which gives year 23 of
  // the era. The day of that year is then 8706 - 8400 = 306.
  std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and 153 days is the length of each five-month run from there.
  // Day 306 gives month 10 and day 1; 10 - 9 makes it January.
  std::int64_t mp = (5 * doy + 2) / 153;
  int day = int(doy - (153 * mp + 2) / 5 + 1);
  int month = int(mp < 10 ? mp + 3 : mp - 9);
  // January and February close a year that began in March, so they belong to the next civil year:
  // 23 + 2000 + 1 = 2024.
  std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char text[48];
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02d:%02d", static_cast<long long>(year), month, day,
                minuteOfDay / 60, minuteOfDay % 60);
  return text;
}

LeaderboardPanel& LeaderboardPanel::Show(engine::Engine& engine, const std::vector<LocalGameServices::Board>& boards) {
  engine::GameObject& root = engine.CreateObject("Leaderboard.panel");
  auto& rect = root.AddComponent<engine::RectTransform>();
  // Anchors at both corners with no size of its own stretch the root over its whole parent area.
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {0, 0};
  root.AddComponent<engine::Image>().sprite = "ui/panel/dark";
  // A control with nothing to do: touches on the panel never reach the scene beneath.
  root.AddComponent<engine::Button>();
  auto& panel = root.AddComponent<LeaderboardPanel>();

  Label(Element(engine, "Leaderboard.title", &root, {0, 520}, {640, 80}), "Leaderboards", 56).bold = true;
  float y = 420;
  if (boards.empty()) Label(Element(engine, "Leaderboard.empty", &root, {0, y}, {640, 60}), "No scores yet", 36);
  for (std::size_t b = 0; b < boards.size(); ++b) {
    std::string prefix = "Leaderboard.boards[" + std::to_string(b) + "]";
    Label(Element(engine, prefix + ".title", &root, {0, y}, {640, 60}), BoardTitle(boards[b].id), 40).bold = true;
    // A title takes 60, each row 48 and the gap after a board 30. A first board with five rows has
    // its title at 420 and rows from 360 to 168, and the next title lands at 90.
    y -= 60;
    for (std::size_t i = 0; i < boards[b].scores.size(); ++i) {
      const auto& s = boards[b].scores[i];
      std::string line = std::to_string(i + 1) + ".  " + std::to_string(s.score) + "    " + DateText(s.time);
      Label(Element(engine, prefix + ".rows[" + std::to_string(i) + "]", &root, {0, y}, {600, 48}), line, 30,
            engine::Text::Align::Left);
      y -= 48;
    }
    y -= 30;
  }

  engine::GameObject& close = Element(engine, "Leaderboard.close", &root, {0, -540}, {280, 96});
  auto& closeImage = close.AddComponent<engine::Image>();
  closeImage.sprite = "ui/button";
  closeImage.rounded = true;
  close.AddComponent<engine::Button>().onClick = [&panel] { panel.Close(); };
  engine::GameObject& closeLabel = engine.CreateObject("LeaderboardCloseLabel", &close);
  auto& labelRect = closeLabel.AddComponent<engine::RectTransform>();
  labelRect.anchorMin = {0, 0};
  labelRect.anchorMax = {1, 1};
  labelRect.sizeDelta = {0, 0};
  Label(closeLabel, "Close", 40);
  return panel;
}

// The component lives on the root object, so this destroys the root and not merely the component.
void LeaderboardPanel::Close() { engine().Destroy(gameObject()); }

} // namespace pondle::headless
