#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pondle::online {

// Standard base64 (RFC 4648, with padding), as the server's saved-game bodies carry bytes.
class Base64 {
public:
  static std::string Encode(const std::vector<std::uint8_t>& bytes);
  // False, with `out` cleared, for text that is not padded base64.
  static bool Decode(const std::string& text, std::vector<std::uint8_t>& out);
};

} // namespace pondle::online
