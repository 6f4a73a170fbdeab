#include "engine/Button.h"
#include "engine/GameObject.h"
#include "engine/Image.h"
#include "engine/RectTransform.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/Toggle.h"
#include "snapshot/Snapshot.h"
#include "text/Json.h"

namespace pondle::snapshot {

using text::Put;

// Every user-interface element named "Owner.field": whether it shows, its text, its screen rectangle,
// and for a tick box whether it is ticked. Later elements with the same name replace earlier ones
// (the one on top is the one a player sees).
void WriteUi(nlohmann::json& out, engine::Engine& engine) {
  nlohmann::json ui = nlohmann::json::object();
  for (auto* object : engine.Objects()) {
    if (object->name.find('.') == std::string::npos) continue;
    auto* rt = object->GetComponent<engine::RectTransform>();
    if (!rt) continue;
    nlohmann::json e = nlohmann::json::object();
    bool visible = object->ActiveInHierarchy();
    Put(e, "visible", visible);
    engine::Rect r = rt->ScreenRect();
    nlohmann::json rect = nlohmann::json::array();
    for (float v : {r.x, r.y, r.w, r.h}) rect.push_back(v);
    Put(e, "rect", std::move(rect));
    if (auto* text = object->GetComponent<engine::Text>())
      Put(e, "text", text->text);
    else if (auto* childText = object->GetComponentInChildren<engine::Text>(true))
      Put(e, "text", childText->text);
    if (auto* toggle = object->GetComponent<engine::Toggle>()) Put(e, "isOn", toggle->IsOn());
    if (auto* image = object->GetComponent<engine::Image>(); image && !image->sprite.empty())
      Put(e, "sprite", image->sprite);
    if (!visible) {
      auto shown = ui.find(object->name);
      if (shown != ui.end() && (*shown)["visible"].get<bool>()) continue;
    }
    Put(ui, object->name, std::move(e));
  }
  Put(out, "ui", std::move(ui));

  // The text field the device's keyboard types into now, if any (its rectangle is its "ui" entry's).
  nlohmann::json field = nullptr;
  for (auto* object : engine.Objects())
    if (auto* f = object->GetComponent<engine::TextField>(); f && f->IsOpen() && object->ActiveInHierarchy()) {
      field = nlohmann::json::object();
      Put(field, "name", object->name);
      Put(field, "text", f->Value());
      Put(field, "placeholder", f->placeholder);
      Put(field, "maxCharacters", f->maxCharacters);
      Put(field, "kind", f->kind == platform::TextEntry::Kind::Code ? "code" : "text");
    }
  Put(out, "textField", std::move(field));
}

} // namespace pondle::snapshot
