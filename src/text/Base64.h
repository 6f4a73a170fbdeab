#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pondle::text {

// Standard base64 (RFC 4648) with padding: saved-game bytes in the server's bodies and in the browser's store.
std::string EncodeBase64(std::string_view bytes);
std::string EncodeBase64(const std::vector<std::uint8_t>& bytes);
// The URL-safe alphabet ("-" and "_"), without padding: tokens that go into headers and addresses.
std::string EncodeBase64Url(std::string_view bytes);

// Strict standard base64: padding required, no whitespace, no other alphabet, and the unused low bits of the last
// group zero, so every byte string has exactly one encoding. None (or false, with `out` cleared) for anything else.
std::optional<std::string> DecodeBase64(std::string_view text);
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out);

} // namespace pondle::text
