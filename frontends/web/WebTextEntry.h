#pragma once
#include "platform/TextEntry.h"

namespace pondle::web {

// The page's text entry: an HTML input laid over the canvas where the game draws the field, so the phone's
// own keyboard (and the desktop's) types into it; removed when the field closes. One field at a time.
class WebTextEntry : public platform::TextEntry {
public:
  // Where the game area's top left corner is on the page (CSS pixels); an open field moves with it.
  void SetOrigin(float x, float y);

  int Open(const Field& field) override;
  void Place(int id, const Field& field) override;
  void Close(int id) override;
  Typed Take(int id) override;

private:
  void Lay(const Field& field);
  int open_ = 0; // the id of the open field, 0 for none
  int next_ = 0;
  Field placed_;
  float originX_ = 0, originY_ = 0;
};

} // namespace pondle::web
