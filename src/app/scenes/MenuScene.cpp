#include "app/MenuController.h"
#include "app/scenes/Panels.h"
#include "app/scenes/Scenes.h"
#include "art/Animations.h"
#include "engine/Animator.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include <functional>

namespace pondle::scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

constexpr Color kTitle = Color::Hex(0xFFF6E0);
constexpr Color kLabel = Color::Hex(0x5B3A1E);
constexpr Color kOnButton = Color::White();
constexpr Color kRoundButton = Color::Hex(0x3FA7D6);

GameObject& Element(engine::Engine& engine, const std::string& name, GameObject* parent, Vec2 anchor, Vec2 position,
                    Vec2 size) {
  auto& object = engine.CreateObject(name, parent);
  object.AddComponent<engine::RectTransform>().Place(anchor, position, size);
  return object;
}

void Stretch(GameObject& object) {
  auto& rect = object.AddComponent<engine::RectTransform>();
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {0, 0};
}

engine::Text& Label(GameObject& parent, const std::string& name, Vec2 position, Vec2 size, const std::string& text,
                    float fontSize, Color color) {
  auto& label = Element(parent.engine(), name, &parent, {0.5f, 0.5f}, position, size).AddComponent<engine::Text>();
  label.text = parent.engine().Texts().Get(text); // a text id, or a text of its own
  label.fontSize = fontSize;
  label.color = color;
  label.bold = true;
  return label;
}

GameObject& ImageButton(engine::Engine& engine, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size,
                        const std::string& sprite, std::function<void()> onClick) {
  auto& object = Element(engine, name, nullptr, anchor, position, size);
  auto& image = object.AddComponent<engine::Image>();
  image.sprite = sprite;
  image.rounded = true;
  object.AddComponent<engine::Button>().onClick = std::move(onClick);
  return object;
}

// A round tinted base with an icon on it, for the corner buttons.
GameObject& RoundButton(engine::Engine& engine, const std::string& name, Vec2 anchor, Vec2 position,
                        const std::string& icon, std::function<void()> onClick) {
  auto& button = ImageButton(engine, name, anchor, position, {130, 130}, "ui/round", std::move(onClick));
  button.GetComponent<engine::Image>()->color = kRoundButton;
  Element(engine, "icon", &button, {0.5f, 0.5f}, {0, 0}, {84, 84}).AddComponent<engine::Image>().sprite = icon;
  return button;
}

} // namespace

// The main menu on the portrait reference: emblem and name at the top, the gift box with its countdown,
// the play button in the middle, settings and leaderboard in the bottom corners.
void BuildMenu(engine::Engine& engine) {
  auto& background = engine.CreateObject("background");
  Stretch(background);
  background.AddComponent<engine::Image>().sprite = "bg/menu";

  auto& root = engine.CreateObject("MenuController");
  auto& menu = root.AddComponent<MenuController>();

  Element(engine, "logo", nullptr, {0.5f, 1}, {0, -190}, {260, 260}).AddComponent<engine::Image>().sprite = "logo/pond";
  auto& title = Element(engine, "title", nullptr, {0.5f, 1}, {0, -370}, {640, 120}).AddComponent<engine::Text>();
  title.text = "Pondle";
  title.fontSize = 96;
  title.bold = true;
  title.color = kTitle;

  // The gift box on a small panel, its label underneath.
  auto& giftPanel = Element(engine, "giftPanel", nullptr, {0.5f, 0.5f}, {0, 20}, {300, 300});
  auto& panelImage = giftPanel.AddComponent<engine::Image>();
  panelImage.sprite = "ui/panel";
  panelImage.rounded = true;
  auto& giftBox = Element(engine, "MenuController.gift", &giftPanel, {0.5f, 0.5f}, {0, 40}, {170, 170});
  giftBox.AddComponent<engine::Image>().sprite = "gift/box";
  giftBox.AddComponent<engine::Button>().onClick = [&menu] { menu.BtnRedeem(); };
  auto& animator = giftBox.AddComponent<engine::Animator>();
  animator.SetAnimationSet(art::GiftAnimation());
  menu.gift = &animator;
  menu.rewardTime = &Label(giftPanel, "MenuController.rewardTime", {0, -95}, {260, 90}, "menu.gift.active", 40, kLabel);

  auto& play = ImageButton(engine, "MenuController.play", {0.5f, 0.5f}, {0, -240}, {440, 140}, "ui/button/green",
                           [&menu] { menu.BtnPlay(); });
  Label(play, "label", {0, 0}, {440, 140}, "menu.play", 64, kOnButton);

  // The daily game under play, narrow enough to keep clear of the corner buttons: its button, the line
  // under it (a press there opens the daily board) and the time to the next day's game.
  auto& daily = ImageButton(engine, "MenuController.daily", {0.5f, 0.5f}, {0, -375}, {320, 100}, "ui/button/blue",
                            [&menu] { menu.BtnDaily(); });
  menu.dailyLabel = &Label(daily, "MenuController.dailyLabel", {0, 0}, {320, 100}, "daily.title", 44, kOnButton);
  auto& dailyLine = Element(engine, "MenuController.dailyBoard", nullptr, {0.5f, 0.5f}, {0, -452}, {320, 46});
  dailyLine.AddComponent<engine::Button>().onClick = [&menu] { menu.BtnDailyBoard(); };
  menu.dailyStatus = &Label(dailyLine, "MenuController.dailyStatus", {0, 0}, {320, 46}, "", 28, kTitle);
  auto& next = Element(engine, "MenuController.dailyNext", nullptr, {0.5f, 0.5f}, {0, -494}, {320, 36});
  menu.dailyNext = &next.AddComponent<engine::Text>();
  menu.dailyNext->fontSize = 24;
  menu.dailyNext->color = kTitle;

  RoundButton(engine, "MenuController.settings", {0, 0}, {130, 130}, "icon/settings", [&menu] { menu.BtnSetting(); });
  RoundButton(engine, "MenuController.leaderboard", {1, 0}, {-130, 130}, "icon/leaderboard",
              [&menu] { menu.ShowLeaderBoard(); });

  // The waiting indicator over everything while a sign-in is asked for or runs, or a new game waits for its
  // ticket; it takes presses so the menu underneath cannot be used meanwhile.
  auto& loader = engine.CreateObject("MenuController.loader");
  Stretch(loader);
  auto& shade = loader.AddComponent<engine::Image>();
  shade.sprite = "ui/shade";
  shade.color = Color{1, 1, 1, 0.6f};
  loader.AddComponent<engine::Button>();
  menu.loaderLabel = &Label(loader, "MenuController.loaderLabel", {0, 0}, {600, 80}, "menu.signingIn", 44, kTitle);
  loader.SetActive(false);
  menu.loader = &loader;

  // Services that keep the player's account on a server offer to move it and to name it.
  const bool account = engine.platform.services && engine.platform.services->OffersAccount();
  menu.setting = SettingsPanel(account, true);
  menu.redeemMessage = GiftDialog();
  menu.requester = account ? SignInQuestion() : YesNoDialog();
}

} // namespace pondle::scenes
