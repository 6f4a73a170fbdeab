/*
 * Puts the game's text field on the page through the bridge calls, giving each opened field a new
 * id. Place, Close and Take act only for the id now open, so a late call for an earlier field
 * changes nothing.
 */
#include "web/WebTextEntry.h"
#include "web/WebBridge.h"
#include <cstdlib>

namespace pondle::web {

void WebTextEntry::SetOrigin(float x, float y) {
  if (x == originX_ && y == originY_) return;
  originX_ = x;
  originY_ = y;
  // placed_ holds the field without the origin, so it can be laid again from the new corner.
  if (open_) Lay(placed_);
}

void WebTextEntry::Lay(const Field& field) {
  placed_ = field;
  pondle_js_text_place(open_, originX_ + field.x, originY_ + field.y, field.width, field.height, field.fontPixels);
}

int WebTextEntry::Open(const Field& field) {
  open_ = ++next_;
  pondle_js_text_open(open_, field.text.c_str(), field.placeholder.c_str(), int(field.maxCharacters),
                      field.kind == Kind::Code ? 1 : 0);
  Lay(field);
  return open_;
}

void WebTextEntry::Place(int id, const Field& field) {
  if (id == open_ && open_) Lay(field);
}

void WebTextEntry::Close(int id) {
  if (id != open_ || !open_) return;
  pondle_js_text_close(open_);
  open_ = 0;
}

platform::TextEntry::Typed WebTextEntry::Take(int id) {
  Typed typed;
  // Ids start at 1; without the second test, id 0 would match while nothing is open.
  if (id != open_ || !open_) return typed;
  int keys = 0;
  if (char* text = pondle_js_text_take(open_, &keys)) {
    typed.text = text;
    std::free(text);
  }
  // Bit 0 is submitted and bit 1 cancelled: keys 2 means cancelled only.
  typed.submitted = (keys & 1) != 0;
  typed.cancelled = (keys & 2) != 0;
  return typed;
}

} // namespace pondle::web
