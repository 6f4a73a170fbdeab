/*
 * Notes each request for later reading, then passes it to the page.
 */
#include "web/WebAppServices.h"
#include "web/WebBridge.h"

namespace pondle::web {

void WebAppServices::OpenURL(const std::string& url) {
  opened_.push_back(url);
  pondle_js_open_url(url.c_str());
}

void WebAppServices::Vibrate(int milliseconds) {
  // Noting stops at 1000 untaken entries; the page is still asked to vibrate.
  if (vibrations_.size() < 1000) vibrations_.push_back(milliseconds);
  pondle_js_vibrate(milliseconds);
}

void WebAppServices::Quit() {
  quit_ = true;
  pondle_js_goodbye();
}

} // namespace pondle::web
