#include "engine/TextField.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/RectTransform.h"
#include "text/Utf8.h"

namespace pondle::engine {

std::string TextField::Clean(const std::string& text, std::size_t maxCharacters) {
  std::string repaired = text::RepairUtf8(text);
  std::string out;
  std::size_t characters = 0;
  for (std::size_t i = 0; i < repaired.size() && characters < maxCharacters;) {
    std::size_t start = i;
    long c = text::NextCodePoint(repaired, i);
    if (c < 0) continue; // cannot happen after the repair; skipped rather than trusted
    // C0 and C1 controls and DEL have no place in one line of text; a line break typed or pasted is a space.
    if (c == '\n' || c == '\r' || c == '\t') {
      out += ' ';
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      continue;
    } else {
      out.append(repaired, start, i - start);
    }
    ++characters;
  }
  return out;
}

void TextField::SetValue(const std::string& text) {
  text_ = Clean(text, maxCharacters);
  ShowText();
  // The device's field is opened afresh with the new text (it is the player's field, so this is rare).
  if (entry_ != 0) {
    if (auto* entry = engine().platform.textEntry) entry->Close(entry_);
    entry_ = 0;
  }
}

platform::TextEntry::Field TextField::Placement() const {
  platform::TextEntry::Field field;
  field.text = text_;
  field.placeholder = placeholder;
  field.maxCharacters = maxCharacters;
  field.kind = kind;
  if (auto* rect = gameObject().GetComponent<RectTransform>()) {
    Rect r = rect->ScreenRect();
    field.x = r.x;
    field.y = r.y;
    field.width = r.w;
    field.height = r.h;
  }
  field.fontPixels = fontSize * engine().UiScale();
  return field;
}

void TextField::ShowText() {
  if (!label) return;
  label->text = text_.empty() ? placeholder : text_;
  label->color = text_.empty() ? placeholderColor : textColor;
}

void TextField::Update() {
  platform::TextEntry* entry = engine().platform.textEntry;
  if (!entry) return;
  platform::TextEntry::Field field = Placement();
  if (entry_ == 0) {
    entry_ = entry->Open(field);
    placed_ = field;
    ShowText();
    return;
  }
  if (field.x != placed_.x || field.y != placed_.y || field.width != placed_.width || field.height != placed_.height ||
      field.fontPixels != placed_.fontPixels) {
    entry->Place(entry_, field);
    placed_ = field;
  }
  platform::TextEntry::Typed typed = entry->Take(entry_);
  std::string cleaned = Clean(typed.text, maxCharacters);
  if (cleaned != text_) {
    text_ = std::move(cleaned);
    ShowText();
  }
  // The handlers may close the panel, and with it this field.
  if (typed.submitted && onSubmit) {
    auto run = onSubmit;
    run();
  } else if (typed.cancelled && onCancel) {
    auto run = onCancel;
    run();
  }
}

void TextField::OnDestroy() {
  if (entry_ == 0) return;
  if (auto* entry = engine().platform.textEntry) entry->Close(entry_);
  entry_ = 0;
}

} // namespace pondle::engine
