#include "text/Json.h"

namespace pondle::text {

nlohmann::json ParseJson(std::string_view text) {
  return nlohmann::json::parse(text.data(), text.data() + text.size(), nullptr, false);
}

} // namespace pondle::text
