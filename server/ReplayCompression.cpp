/*
 * Packs text with one zlib call and unpacks it in pieces of up to 64 KiB, checking the size after
 * each.
 */
#include "ReplayCompression.h"
#include <zlib.h>

namespace pondle::server {

std::string Compressed(const std::string& text) {
  // Room for the worst case; compress2 then sets size to the bytes it wrote, and the resize cuts
  // the rest.
  uLongf size = compressBound(uLong(text.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                uLong(text.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.resize(size);
  return out;
}

std::optional<std::string> Uncompressed(const std::string& compressed, std::size_t limit) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return std::nullopt;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
  stream.avail_in = uInt(compressed.size());
  std::string out;
  char buffer[1 << 16];
  int rc = Z_OK;
  while (rc == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    rc = inflate(&stream, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - stream.avail_out);
    // This replaces even Z_STREAM_END, so a complete text over the limit is refused too.
    if (out.size() > limit) rc = Z_DATA_ERROR;
  }
  inflateEnd(&stream);
  // A cut-off input ends the loop with Z_BUF_ERROR and gives nothing rather than a partial text.
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

} // namespace pondle::server
