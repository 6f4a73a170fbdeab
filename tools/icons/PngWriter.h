#pragma once
#include "art/Picture.h"
#include <cstdint>
#include <string>
#include <vector>

namespace pondle::tools {

// Encodes a picture as a PNG file's bytes with libpng: 8-bit RGB when every pixel is opaque (RGBA
// otherwise), every row filter tried, zlib at its highest compression. Empty on failure.
std::vector<std::uint8_t> EncodePng(const art::Picture& picture);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

} // namespace pondle::tools
