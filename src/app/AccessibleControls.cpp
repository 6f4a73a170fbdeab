#include "app/AccessibleControls.h"
#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/Toggle.h"
#include "ui/ToggleController.h"
#include <algorithm>
#include <map>

namespace pondle {

namespace {

// The catalogue's ids of the names said for controls that show a picture and no text.
const std::map<std::string, std::string>& IconNames() {
  static const std::map<std::string, std::string> names = {
      {"MenuController.gift", "access.gift"},
      {"MenuController.settings", "access.settings"},
      {"MenuController.leaderboard", "access.leaderboards"},
      {"GameManager.settings", "access.settings"},
      {"GameManager.quit", "access.leave"},
      {"SettingController.music", "settings.music"},
      {"SettingController.sound", "settings.sound"},
      {"SettingController.motion", "settings.reduceMotion"},
      {"TutorialController.tick", "guide.showAtStart"},
  };
  return names;
}

// What closes each dialog or panel, first found first; the last entry asks to leave a game.
const std::vector<std::string>& EscapeOrder() {
  static const std::vector<std::string> order = {
      "YesNoController.no",       "ClaimCodeController.back", "NameController.close",   "MoveAccountController.close",
      "CreditsController.close",  "TutorialController.close", "SettingController.done", "Leaderboard.close",
      "MessageController.button", "GameManager.goalCard",     "GameManager.quit",
  };
  return order;
}

bool TakesPresses(const engine::GameObject& object) {
  if (auto* b = object.GetComponent<engine::Button>()) return b->interactable && b->enabled;
  if (auto* t = object.GetComponent<engine::Toggle>()) return t->interactable && t->enabled;
  return false;
}

// A control with nothing to do: the shade under a dialog, which only keeps presses off what lies behind.
bool IsShade(const engine::GameObject& object) {
  auto* b = object.GetComponent<engine::Button>();
  return b && !b->onClick && !object.GetComponent<engine::Toggle>() && !object.GetComponent<ToggleController>();
}

// The first text shown under `object` that is not a control's own label: a dialog's title.
std::string FirstText(const engine::GameObject& object) {
  for (auto* child : object.Children()) {
    if (!child->ActiveInHierarchy() || TakesPresses(*child)) continue;
    if (auto* text = child->GetComponent<engine::Text>(); text && !text->text.empty()) return text->text;
    if (std::string inner = FirstText(*child); !inner.empty()) return inner;
  }
  return {};
}

// Every text shown under `object`, in creation order.
void ShownTexts(const engine::GameObject& object, std::vector<std::string>& out) {
  for (auto* child : object.Children()) {
    if (!child->ActiveInHierarchy()) continue;
    if (auto* text = child->GetComponent<engine::Text>(); text && !text->text.empty()) out.push_back(text->text);
    ShownTexts(*child, out);
  }
}

// A control's own text, else all the texts it shows (a card's title and lines), else the name of its icon.
std::string LabelOf(const engine::GameObject& control) {
  if (auto* text = control.GetComponent<engine::Text>(); text && !text->text.empty()) return text->text;
  std::vector<std::string> texts;
  ShownTexts(control, texts);
  std::string joined;
  for (auto& t : texts) joined += (joined.empty() ? "" : ", ") + t;
  if (!joined.empty()) return joined;
  auto named = IconNames().find(control.name);
  return named != IconNames().end() ? control.engine().Texts().Get(named->second) : control.name;
}

} // namespace

std::vector<AccessibleControl> ReachableControls(engine::Engine& engine) {
  struct Candidate {
    engine::GameObject* object;
    engine::Rect rect;
  };
  std::vector<Candidate> controls; // in creation order: a later one lies over an earlier one
  for (auto* object : engine.Objects()) {
    if (!object->ActiveInHierarchy() || !TakesPresses(*object)) continue;
    auto* rt = object->GetComponent<engine::RectTransform>();
    if (!rt) continue;
    controls.push_back({object, rt->ScreenRect()});
  }
  engine::Vec2 screen = engine.ScreenSize();
  std::vector<AccessibleControl> out;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    auto& [object, rect] = controls[i];
    if (IsShade(*object) || rect.w <= 0 || rect.h <= 0) continue;
    engine::Vec2 centre{rect.x + rect.w / 2, rect.y + rect.h / 2};
    if (centre.x < 0 || centre.y < 0 || centre.x > screen.x || centre.y > screen.y) continue;
    bool covered = std::any_of(controls.begin() + std::ptrdiff_t(i) + 1, controls.end(),
                               [&](const Candidate& above) { return above.rect.Contains(centre); });
    if (covered) continue;
    AccessibleControl c;
    c.name = object->name;
    c.label = LabelOf(*object);
    c.rect = rect;
    if (auto* toggle = object->GetComponent<engine::Toggle>()) {
      c.role = AccessibleControl::Role::CheckBox;
      c.on = toggle->IsOn();
    } else if (auto* onOff = object->GetComponent<ToggleController>()) {
      c.role = AccessibleControl::Role::Switch;
      c.on = onOff->isOn;
    }
    // The dialog holding it: the nearest shade above it in the tree.
    for (auto* up = object->Parent(); up; up = up->Parent())
      if (IsShade(*up)) {
        c.inDialog = true;
        c.dialog = FirstText(*up);
        break;
      }
    out.push_back(std::move(c));
  }
  // Reading order: controls whose middles lie within half a control's height of the first of a row share the
  // row (corner buttons of slightly different sizes), and a row reads left to right.
  auto middle = [](const AccessibleControl& c) { return c.rect.y + c.rect.h / 2; };
  std::stable_sort(out.begin(), out.end(),
                   [&](const AccessibleControl& a, const AccessibleControl& b) { return middle(a) < middle(b); });
  for (std::size_t first = 0; first < out.size();) {
    std::size_t end = first + 1;
    while (end < out.size() && middle(out[end]) - middle(out[first]) < out[first].rect.h / 2) ++end;
    std::stable_sort(out.begin() + std::ptrdiff_t(first), out.begin() + std::ptrdiff_t(end),
                     [](const AccessibleControl& a, const AccessibleControl& b) { return a.rect.x < b.rect.x; });
    first = end;
  }
  return out;
}

std::string EscapeControl(const std::vector<AccessibleControl>& reachable) {
  for (auto& name : EscapeOrder())
    for (auto& c : reachable)
      if (c.name == name) return name;
  return {};
}

} // namespace pondle
