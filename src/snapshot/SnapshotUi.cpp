#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/Toggle.h"
#include "snapshot/Snapshot.h"

namespace pondle::snapshot {

// Every user-interface element named "Owner.field": whether it shows, its text, its screen rectangle,
// and for a tick box whether it is ticked. Later elements with the same name replace earlier ones
// (the one on top is the one a player sees).
void WriteUi(nlohmann::json& out, engine::Engine& engine) {
  nlohmann::json ui = nlohmann::json::object();
  for (auto* object : engine.Objects()) {
    if (object->name.find('.') == std::string::npos) continue;
    auto* rt = object->GetComponent<engine::RectTransform>();
    if (!rt) continue;
    nlohmann::json e;
    e["visible"] = object->ActiveInHierarchy();
    engine::Rect r = rt->ScreenRect();
    e["rect"] = {r.x, r.y, r.w, r.h};
    if (auto* text = object->GetComponent<engine::Text>())
      e["text"] = text->text;
    else if (auto* childText = object->GetComponentInChildren<engine::Text>(true))
      e["text"] = childText->text;
    if (auto* toggle = object->GetComponent<engine::Toggle>()) e["isOn"] = toggle->IsOn();
    if (auto* image = object->GetComponent<engine::Image>(); image && !image->sprite.empty())
      e["sprite"] = image->sprite;
    if (ui.contains(object->name) && ui[object->name]["visible"].get<bool>() && !e["visible"].get<bool>()) continue;
    ui[object->name] = std::move(e);
  }
  out["ui"] = std::move(ui);

  // The text field the device's keyboard types into now, if any (its rectangle is its "ui" entry's).
  nlohmann::json field = nullptr;
  for (auto* object : engine.Objects())
    if (auto* f = object->GetComponent<engine::TextField>(); f && f->IsOpen() && object->ActiveInHierarchy())
      field = {{"name", object->name},
               {"text", f->Value()},
               {"placeholder", f->placeholder},
               {"maxCharacters", f->maxCharacters},
               {"kind", f->kind == platform::TextEntry::Kind::Code ? "code" : "text"}};
  out["textField"] = std::move(field);
}

} // namespace pondle::snapshot
