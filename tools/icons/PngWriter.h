#pragma once
#include "art/Picture.h"
#include <cstdint>
#include <string>
#include <vector>

namespace pondle::tools {

// Encodes a picture as a PNG file's bytes (8-bit RGBA, deflate with fixed codes and a short-range
// match finder: small enough for icons, no library needed).
std::vector<std::uint8_t> EncodePng(const art::Picture& picture);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace pondle::tools
