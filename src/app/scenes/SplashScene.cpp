/*
 * Builds the title screen by creating objects in the engine and filling in their components: first
 * the full-screen backdrop, then the emblem, title and hint through one placing helper. Last comes
 * an object carrying the SplashInit controller, which is handed the message dialog and the sound
 * template it works with.
 */
#include "app/SplashInit.h"
#include "app/scenes/Panels.h"
#include "app/scenes/Scenes.h"
#include "app/scenes/SoundTemplate.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"

namespace pondle::scenes {

using engine::Color;
using engine::GameObject;
using engine::Vec2;

namespace {

constexpr Color kTitle = Color::Hex(0xFFF6E0);
constexpr Color kHint = Color::Hex(0xE8F4FF, 0.9f);

// Returns the object, already placed, so that the caller can chain the picture or text component
// onto the same expression.
GameObject& Element(engine::Engine& engine, const std::string& name, Vec2 anchor, Vec2 position, Vec2 size) {
  auto& object = engine.CreateObject(name);
  object.AddComponent<engine::RectTransform>().Place(anchor, position, size);
  return object;
}

} // namespace

// The title screen shown while the documents load: backdrop, emblem, name and a loading hint.
void BuildSplash(engine::Engine& engine) {
  auto& background = engine.CreateObject("background");
  auto& rect = background.AddComponent<engine::RectTransform>();
  // Anchors on opposite corners with no extra size stretch the backdrop over its whole parent,
  // whatever the screen's shape.
  rect.anchorMin = {0, 0};
  rect.anchorMax = {1, 1};
  rect.sizeDelta = {0, 0};
  background.AddComponent<engine::Image>().sprite = "bg/splash";

  Element(engine, "logo", {0.5f, 0.5f}, {0, 180}, {420, 420}).AddComponent<engine::Image>().sprite = "logo/pond";

  auto& title = Element(engine, "title", {0.5f, 0.5f}, {0, -110}, {640, 140}).AddComponent<engine::Text>();
  title.text = "Pondle";
  title.fontSize = 110;
  title.bold = true;
  title.color = kTitle;

  // Anchored to the bottom edge, unlike the centred emblem and title, so the hint keeps its
  // distance from that edge on taller screens.
  auto& hint = Element(engine, "loading", {0.5f, 0}, {0, 160}, {640, 60}).AddComponent<engine::Text>();
  hint.text = engine.Texts().Get("splash.loading");
  hint.fontSize = 36;
  hint.color = kHint;

  auto& controller = engine.CreateObject("SplashInit");
  auto& splash = controller.AddComponent<SplashInit>();
  splash.Message = MessageDialog();
  splash.sound = SoundTemplate();
}

} // namespace pondle::scenes
