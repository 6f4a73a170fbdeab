#include "PngWriter.h"
#include <array>
#include <cstdio>

namespace pondle::tools {

namespace {

std::uint32_t Crc(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0xFFFFFFFFu) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc;
}

struct BitWriter {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  void Put(std::uint32_t value, int count) { // least significant bit first
    acc |= value << bits;
    bits += count;
    while (bits >= 8) {
      out.push_back(std::uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  void PutReversed(std::uint32_t code, int count) { // Huffman codes go most significant bit first
    std::uint32_t r = 0;
    for (int i = 0; i < count; ++i) r |= ((code >> i) & 1) << (count - 1 - i);
    Put(r, count);
  }
  void Flush() {
    if (bits > 0) out.push_back(std::uint8_t(acc));
    acc = 0;
    bits = 0;
  }
};

void Literal(BitWriter& w, int v) {
  if (v < 144)
    w.PutReversed(0x30 + v, 8);
  else if (v < 256)
    w.PutReversed(0x190 + v - 144, 9);
  else if (v < 280)
    w.PutReversed(v - 256, 7);
  else
    w.PutReversed(0xC0 + v - 280, 8);
}

const int LengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const int LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const int DistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const int DistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                           6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
  BitWriter w;
  w.Put(0x78, 8);
  w.Put(0x01, 8);
  w.Put(1, 1); // final block
  w.Put(1, 2); // fixed codes
  std::vector<int> head(1 << 15, -1);
  auto hash = [&](std::size_t i) { return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & 0x7FFF; };
  std::size_t i = 0, n = data.size();
  while (i < n) {
    int best = 0, dist = 0;
    if (i + 3 <= n) {
      int h = hash(i);
      int cand = head[h];
      head[h] = int(i);
      if (cand >= 0 && i - std::size_t(cand) <= 32768) {
        int len = 0;
        while (len < 258 && i + std::size_t(len) < n &&
               data[std::size_t(cand) + std::size_t(len)] == data[i + std::size_t(len)])
          ++len;
        if (len >= 3) best = len, dist = int(i) - cand;
      }
    }
    if (best == 0) {
      Literal(w, data[i]);
      ++i;
      continue;
    }
    int li = 28;
    while (LengthBase[li] > best) --li;
    Literal(w, 257 + li);
    w.Put(std::uint32_t(best - LengthBase[li]), LengthExtra[li]);
    int di = 29;
    while (DistBase[di] > dist) --di;
    w.PutReversed(std::uint32_t(di), 5);
    w.Put(std::uint32_t(dist - DistBase[di]), DistExtra[di]);
    for (int k = 1; k < best && i + std::size_t(k) + 3 <= n; ++k) head[hash(i + std::size_t(k))] = int(i) + k;
    i += std::size_t(best);
  }
  Literal(w, 256);
  w.Flush();
  std::uint32_t a = 1, b = 0;
  for (auto v : data) a = (a + v) % 65521, b = (b + a) % 65521;
  std::uint32_t adler = (b << 16) | a;
  for (int s = 24; s >= 0; s -= 8) w.out.push_back(std::uint8_t(adler >> s));
  return w.out;
}

void Chunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& body) {
  std::uint32_t len = std::uint32_t(body.size());
  for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(len >> s));
  std::vector<std::uint8_t> typed(type, type + 4);
  typed.insert(typed.end(), body.begin(), body.end());
  png.insert(png.end(), typed.begin(), typed.end());
  std::uint32_t crc = Crc(typed.data(), typed.size()) ^ 0xFFFFFFFFu;
  for (int s = 24; s >= 0; s -= 8) png.push_back(std::uint8_t(crc >> s));
}

} // namespace

std::vector<std::uint8_t> EncodePng(const art::Picture& pic) {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  for (std::uint32_t v : {std::uint32_t(pic.width), std::uint32_t(pic.height)})
    for (int s = 24; s >= 0; s -= 8) header.push_back(std::uint8_t(v >> s));
  header.insert(header.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", header);
  // each row filtered by its left neighbour, which suits smooth art
  std::vector<std::uint8_t> raw;
  std::size_t stride = std::size_t(pic.width) * 4;
  for (int y = 0; y < pic.height; ++y) {
    raw.push_back(1);
    const std::uint8_t* row = pic.rgba.data() + std::size_t(y) * stride;
    for (std::size_t x = 0; x < stride; ++x) raw.push_back(std::uint8_t(row[x] - (x >= 4 ? row[x - 4] : 0)));
  }
  Chunk(png, "IDAT", Deflate(raw));
  Chunk(png, "IEND", {});
  return png;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

} // namespace pondle::tools
