#pragma once
#include "text/Base64.h"
#include <optional>
#include <string>
#include <string_view>

namespace pondle::server {

// Secrets and digests. Tokens come from the kernel's CSPRNG; only their SHA-256 digests are ever stored.
namespace crypto {

// A fresh bearer token: 32 random bytes (256 bits) in URL-safe base64 without padding (43 characters).
// Throws std::runtime_error when the kernel gives no randomness (the server must not invent tokens then).
std::string NewToken();
// `count` random bytes from getrandom(2).
std::string RandomBytes(std::size_t count);
// SHA-256 of the bytes, as 64 lowercase hex digits.
std::string Sha256Hex(std::string_view bytes);
// Standard base64 with padding, and its strict decoding (padding required, no whitespace): the game's own.
inline std::string Base64Encode(std::string_view bytes) { return text::EncodeBase64(bytes); }
inline std::optional<std::string> Base64Decode(std::string_view encoded) { return text::DecodeBase64(encoded); }

} // namespace crypto

} // namespace pondle::server
