/*
 * Checks how addresses are parsed, matched against ranges and turned into the client that a
 * request is counted under. Ranges in CIDR form describe the trusted proxies; ClientAddress uses
 * them to decide how much of a forwarded-for header to believe, and LimitKey reduces an address to
 * the key for limits. The tests are tables of literal addresses and need no server or network.
 */
#include "Address.h"
#include <gtest/gtest.h>

namespace pondle::server {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; a range that fails
// to parse is reported and left out.
std::vector<AddressRange> Ranges(std::initializer_list<const char*> cidrs) {
  std::vector<AddressRange> out;
  for (const char* cidr : cidrs) {
    std::optional<AddressRange> range = AddressRange::Parse(cidr);
    EXPECT_TRUE(range) << cidr;
    if (range) out.push_back(*range);
  }
  return out;
}

TEST(AddressRange, ParsesAndMatchesBothFamilies) {
  for (const char* bad : {"", "127.0.0.1/33", "::1/129", "10.0.0.0/", "10.0.0.0/x", "example.org", "1.2.3/8"})
    EXPECT_FALSE(AddressRange::Parse(bad)) << bad;
  struct Case {
    const char* range;
    const char* address;
    bool inside;
  } cases[] = {
      {"127.0.0.1/32", "127.0.0.1", true},
      {"127.0.0.1/32", "127.0.0.2", false},
      {"127.0.0.1", "127.0.0.1", true},
      {"10.0.0.0/8", "10.200.3.4", true},
      {"10.0.0.0/8", "11.0.0.1", false},
      {"192.168.4.0/22", "192.168.7.255", true},
      {"192.168.4.0/22", "192.168.8.0", false},
      {"0.0.0.0/0", "8.8.8.8", true},
      {"127.0.0.1/32", "::ffff:127.0.0.1", true},
      {"fd00::/8", "fd12:3456::1", true},
      {"fd00::/8", "fe80::1", false},
      {"::1/128", "::1", true},
      {"::1/128", "127.0.0.1", false},
      {"10.0.0.0/8", "not an address", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AddressRange::Parse(c.range)->Contains(c.address), c.inside) << c.range << " " << c.address;
}

TEST(ClientAddress, TrustsForwardedForOnlyFromTrustedProxies) {
  std::vector<AddressRange> proxies = Ranges({"127.0.0.1/32", "10.0.0.0/8"});
  struct Case {
    const char* peer;
    const char* forwardedFor;
    const char* client;
  } cases[] = {
      {"127.0.0.1", "", "127.0.0.1"},
      {"127.0.0.1", "203.0.113.7", "203.0.113.7"},
      // An untrusted peer's header is its own word.
      {"198.51.100.1", "203.0.113.7", "198.51.100.1"},
      // The client may write anything in front; the last hop that is no proxy of ours is the client.
      {"127.0.0.1", "1.1.1.1, 203.0.113.7", "203.0.113.7"},
      {"127.0.0.1", "203.0.113.7, 10.1.2.3", "203.0.113.7"},
      {"127.0.0.1", "203.0.113.7,10.1.2.3 , 10.9.9.9", "203.0.113.7"},
      // Every entry a proxy: the first one is as far as the chain goes.
      {"127.0.0.1", "10.1.2.3, 10.9.9.9", "10.1.2.3"},
      // Garbage ends the walk at the hop that added it.
      {"127.0.0.1", "203.0.113.7, junk", "127.0.0.1"},
      {"127.0.0.1", "junk, 10.1.2.3", "10.1.2.3"},
      {"127.0.0.1", "2001:db8::5", "2001:db8::5"},
  };
  for (const Case& c : cases) EXPECT_EQ(ClientAddress(c.peer, c.forwardedFor, proxies), c.client) << c.forwardedFor;
  // With no trusted proxies even a loopback peer's header is ignored.
  EXPECT_EQ(ClientAddress("127.0.0.1", "203.0.113.7", {}), "127.0.0.1");
}

// Addresses that differ only in the lower 64 bits share a key, so changing those bits gains no
// fresh allowance.
TEST(LimitKey, IPv6CountsByItsSlash64) {
  EXPECT_EQ(LimitKey("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(LimitKey("::ffff:203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(LimitKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
  EXPECT_EQ(LimitKey("2001:db8:1:2:bbbb::9"), LimitKey("2001:db8:1:2:aaaa::1"));
  EXPECT_NE(LimitKey("2001:db8:1:3::1"), LimitKey("2001:db8:1:2::1"));
}

} // namespace
} // namespace pondle::server
