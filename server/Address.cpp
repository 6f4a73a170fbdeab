/*
 * Works out which address a request comes from and the key it is counted under. ParseAddress turns
 * text into bytes and folds IPv4-mapped IPv6 into plain IPv4; ranges, the walk in ClientAddress
 * and LimitKey all go through it, so different spellings of one address are treated alike.
 */
#include "Address.h"
#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>

namespace pondle::server {

namespace {

struct Parsed {
  bool v6;
  // An IPv4 address fills the first four bytes; the rest stay zero.
  std::array<std::uint8_t, 16> bytes{};
};

std::string Trim(const std::string& text) {
  std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<Parsed> ParseAddress(const std::string& text) {
  Parsed p{};
  if (text.find(':') == std::string::npos) {
    if (inet_pton(AF_INET, text.c_str(), p.bytes.data()) != 1) return std::nullopt;
    p.v6 = false;
    return p;
  }
  if (inet_pton(AF_INET6, text.c_str(), p.bytes.data()) != 1) return std::nullopt;
  static const std::uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(p.bytes.data(), mapped, 12) == 0) {
    std::memmove(p.bytes.data(), p.bytes.data() + 12, 4);
    std::memset(p.bytes.data() + 4, 0, 12);
    p.v6 = false;
    return p;
  }
  p.v6 = true;
  return p;
}

bool SamePrefix(const std::uint8_t* a, const std::uint8_t* b, int bits) {
  int whole = bits / 8, rest = bits % 8;
  if (std::memcmp(a, b, std::size_t(whole)) != 0) return false;
  // Also keeps a[whole] from being read past the 16 bytes when bits is 128. With 12 bits, one byte
  // is compared whole and the next under 0xF0, so 16 and 31 match there.
  if (rest == 0) return true;
  std::uint8_t mask = std::uint8_t(0xff << (8 - rest));
  return (a[whole] & mask) == (b[whole] & mask);
}

bool Trusted(const std::string& address, const std::vector<AddressRange>& trusted) {
  for (const AddressRange& range : trusted)
    if (range.Contains(address)) return true;
  return false;
}

} // namespace

std::optional<AddressRange> AddressRange::Parse(const std::string& cidr) {
  std::size_t slash = cidr.find('/');
  std::optional<Parsed> address = ParseAddress(cidr.substr(0, slash));
  if (!address) return std::nullopt;
  int most = address->v6 ? 128 : 32;
  int bits = most;
  if (slash != std::string::npos) {
    std::string text = cidr.substr(slash + 1);
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    // strtol reads an empty text as 0, a prefix that would match the whole address family, so a
    // bare slash is refused.
    if (text.empty() || *end || n < 0 || n > most) return std::nullopt;
    bits = int(n);
    // "::ffff:10.0.0.0/104" names an IPv4 network too.
    if (!address->v6 && cidr.find(':') != std::string::npos) bits = bits >= 96 ? bits - 96 : -1;
    if (bits < 0) return std::nullopt;
  }
  AddressRange range;
  range.v6_ = address->v6;
  range.bytes_ = address->bytes;
  range.bits_ = bits;
  return range;
}

bool AddressRange::Contains(const std::string& address) const {
  std::optional<Parsed> parsed = ParseAddress(address);
  return parsed && parsed->v6 == v6_ && SamePrefix(parsed->bytes.data(), bytes_.data(), bits_);
}

std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<AddressRange>& trusted) {
  if (forwardedFor.empty() || !Trusted(peer, trusted)) return peer;
  std::string client = peer;
  std::size_t end = forwardedFor.size();
  for (;;) {
    // The walk goes from the right: with "a, b, p", p in the trusted ranges and b not, p is passed
    // over, b is returned and a is never read. After a leading comma end is 0, and end - 1 would
    // wrap round and search the whole text again.
    std::size_t comma = end == 0 ? std::string::npos : forwardedFor.rfind(',', end - 1);
    std::size_t start = comma == std::string::npos ? 0 : comma + 1;
    std::string entry = Trim(forwardedFor.substr(start, end - start));
    if (!ParseAddress(entry)) return client;
    client = entry;
    if (!Trusted(entry, trusted) || comma == std::string::npos) return client;
    end = comma;
  }
}

std::string LimitKey(const std::string& address) {
  std::optional<Parsed> parsed = ParseAddress(address);
  if (!parsed) return address;
  char text[INET6_ADDRSTRLEN];
  if (!parsed->v6) {
    inet_ntop(AF_INET, parsed->bytes.data(), text, sizeof text);
    return text;
  }
  // Drops the host half, so addresses in one /64 share a key. A mapped IPv4 address has already
  // returned above in its IPv4 form.
  std::memset(parsed->bytes.data() + 8, 0, 8);
  inet_ntop(AF_INET6, parsed->bytes.data(), text, sizeof text);
  return std::string(text) + "/64";
}

} // namespace pondle::server
