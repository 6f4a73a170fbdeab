#pragma once
#include "engine/Component.h"
#include "engine/Text.h"
#include "platform/TextEntry.h"
#include <cstddef>
#include <functional>
#include <string>

namespace pondle::engine {

// A one-line text field. From its first frame until it is destroyed it holds the device's text entry
// (platform TextEntry) where its rectangle is drawn, so the device's keyboard types into it; `label` (a
// child) shows the text, which is what a build without a keyboard shows. What the player types is
// untrusted: `text` holds at most `maxCharacters` characters of valid UTF-8 without control characters,
// and is never interpreted here.
class TextField : public Component {
public:
  // scene values
  std::string placeholder;        // shown while the field is empty
  std::size_t maxCharacters = 32; // the device is asked to take no more, and more is cut off
  platform::TextEntry::Kind kind = platform::TextEntry::Kind::Text;
  float fontSize = 34;   // UI units
  Text* label = nullptr; // shows the text, or the placeholder in `placeholderColor`
  Color textColor = Color::Black();
  Color placeholderColor = Color{0.5f, 0.5f, 0.5f, 1};
  // Enter on the keyboard, and Escape or back; both skipped when empty.
  std::function<void()> onSubmit;
  std::function<void()> onCancel;

  const std::string& Value() const { return text_; }
  // Sets the text (cleaned and capped as the player's is); an open field takes it at once.
  void SetValue(const std::string& text);
  // Whether the device's text entry is on this field now.
  bool IsOpen() const { return entry_ != 0; }

  // The text as a field may hold it: valid UTF-8 (damage replaced), no control characters (a line break
  // becomes a space), at most `maxCharacters` characters.
  static std::string Clean(const std::string& text, std::size_t maxCharacters);

  void Update() override;
  void OnDestroy() override;

private:
  platform::TextEntry::Field Placement() const;
  void ShowText();

  std::string text_;
  int entry_ = 0; // the device's id of the open field, 0 while closed
  platform::TextEntry::Field placed_;
};

} // namespace pondle::engine
