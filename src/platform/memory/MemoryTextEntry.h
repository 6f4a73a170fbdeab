#pragma once
#include "platform/TextEntry.h"
#include "text/Utf8.h"
#include <optional>
#include <string>

namespace pondle::platform {

// A text field without a screen: tests and the simulator type into it as a keyboard would.
class MemoryTextEntry : public TextEntry {
public:
  int Open(const Field& field) override {
    open_ = field;
    typed_ = {field.text, false, false};
    return ++id_;
  }
  void Place(int id, const Field& field) override {
    if (id == id_ && open_) {
      std::string text = open_->text;
      open_ = field;
      open_->text = text;
    }
  }
  void Close(int id) override {
    if (id == id_) open_.reset();
  }
  Typed Take(int id) override {
    if (id != id_ || !open_) return {};
    Typed out = typed_;
    typed_.submitted = typed_.cancelled = false;
    return out;
  }

  // The field open now, if any, as the game set it up (its text is the game's, not what was typed since).
  const std::optional<Field>& OpenField() const { return open_; }
  // Keystrokes: `text` goes on at the end, as far as the field's length allows (whole characters).
  // False when no field is open.
  bool Type(const std::string& text) {
    if (!open_) return false;
    typed_.text = Clip(typed_.text + text, open_->maxCharacters);
    return true;
  }
  bool Clear() {
    if (!open_) return false;
    typed_.text.clear();
    return true;
  }
  bool Backspace() {
    if (!open_) return false;
    std::string& t = typed_.text;
    if (!t.empty()) t.erase(text::CutToBytes(t, t.size() - 1).size()); // the last character, whole
    return true;
  }
  bool Submit() { return open_ && (typed_.submitted = true); }
  bool Cancel() { return open_ && (typed_.cancelled = true); }
  const std::string& TypedText() const { return typed_.text; }

private:
  // At most `characters` characters, counted by their lead bytes, as an input's maxlength counts.
  static std::string Clip(const std::string& text, std::size_t characters) {
    return std::string(text::CutToCharacters(text, characters));
  }

  std::optional<Field> open_;
  Typed typed_;
  int id_ = 0;
};

} // namespace pondle::platform
