#pragma once
#include <string>

namespace pondle::platform {

// What the game asks of the application around it.
class AppServices {
public:
  virtual ~AppServices() = default;
  // The running application's version text.
  virtual std::string Version() = 0;
  virtual void OpenURL(const std::string& url) = 0;
  // Closes the application (the web build shows a goodbye screen).
  virtual void Quit() = 0;
  // A short buzz of the device for `milliseconds`; devices without one ignore it.
  virtual void Vibrate(int milliseconds) { (void)milliseconds; }
};

} // namespace pondle::platform
