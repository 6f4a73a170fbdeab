/*
 * Turns an in-memory RGBA picture into PNG bytes and writes byte buffers to disk. EncodePng packs
 * the pixels, then libpng delivers its output through a callback that appends to a vector. An
 * empty vector stands for failure and WriteFile refuses one, so the two calls can be chained
 * without a check in between.
 */
#include "PngWriter.h"
#include <csetjmp>
#include <cstdio>
#include <png.h>
#include <zlib.h>

namespace pondle::tools {

namespace {

// The io pointer is the vector that EncodePng handed to png_set_write_fn.
void Append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Memory needs no flush, but the function must be passed: given null, libpng falls back to one
// that expects a FILE.
void Flush(png_structp) {}

} // namespace

std::vector<std::uint8_t> EncodePng(const art::Picture& picture) {
  std::vector<std::uint8_t> out;
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.rgba.size() != std::size_t(picture.width) * std::size_t(picture.height) * 4)
    return out;
  bool opaque = true;
  for (std::size_t i = 3; i < picture.rgba.size() && opaque; i += 4) opaque = picture.rgba[i] == 255;
  int channels = opaque ? 3 : 4;
  std::vector<std::uint8_t> pixels;
  pixels.reserve(std::size_t(picture.width) * std::size_t(picture.height) * std::size_t(channels));
  for (std::size_t i = 0; i < picture.rgba.size(); i += 4)
    pixels.insert(pixels.end(), picture.rgba.begin() + std::ptrdiff_t(i),
                  picture.rgba.begin() + std::ptrdiff_t(i) + channels);
  // These pointers refer into pixels, which must not grow from here on.
  std::vector<png_bytep> rows(std::size_t(picture.height));
  for (std::size_t y = 0; y < rows.size(); ++y)
    rows[y] = pixels.data() + y * std::size_t(picture.width) * std::size_t(channels);

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return out;
  png_infop info = png_create_info_struct(png);
  // libpng reports errors by jumping back here. The buffers are built earlier, so the jump skips
  // no destructor; out may hold part of a file, hence the empty return.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return {};
  }
  png_set_write_fn(png, &out, Append, Flush);
  png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
               opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  png_set_compression_level(png, Z_BEST_COMPRESSION);
  png_set_compression_mem_level(png, MAX_MEM_LEVEL);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Checked before opening, so a failed encoding does not truncate an existing file.
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first so that the file is closed after a short write too.
  return std::fclose(f) == 0 && ok;
}

} // namespace pondle::tools
