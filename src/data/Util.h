#pragma once
#include <string_view>

namespace pondle {

namespace platform {
class Log;
}

class Util {
public:
  // Zero-based picture index of a kind name: its last two characters read as a number, minus one
  // ("A01" 0, "M12" 11). 0 for the empty name, for one of fewer than two characters (an error to `log` when
  // given) and when the two characters are no number ("Combo"). The index is not range-checked: callers
  // test it against their arrays.
  static int GetMonsterId(std::string_view name, platform::Log* log = nullptr);
};

} // namespace pondle
