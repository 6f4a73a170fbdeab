#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pondle::server {

// A network in CIDR form ("127.0.0.1/32", "10.0.0.0/8", "fd00::/8"); an address without a prefix is itself.
class AddressRange {
public:
  // None when the text is no address or the prefix does not fit it.
  static std::optional<AddressRange> Parse(const std::string& cidr);
  // False for text that is no address. An IPv4 address written as IPv6 (::ffff:a.b.c.d) counts as IPv4.
  bool Contains(const std::string& address) const;

private:
  bool v6_ = false;
  std::array<std::uint8_t, 16> bytes_{};
  int bits_ = 0;
};

// The address a request's limits count: the peer itself, or, when the peer is a trusted proxy, the last
// entry of X-Forwarded-For that is not itself a trusted proxy (the entries before it are the client's own
// word and could be anything). An entry that is no address ends the walk at the hop that added it.
std::string ClientAddress(const std::string& peer, const std::string& forwardedFor,
                          const std::vector<AddressRange>& trusted);

// The key limits count an address under: an IPv4 address itself, an IPv6 address its /64, since one
// subscriber is usually given a whole /64. Text that is no address is its own key.
std::string LimitKey(const std::string& address);

} // namespace pondle::server
