/*
 * Draws kernel randomness for tokens and computes hex SHA-256 digests, throwing std::runtime_error
 * on failure instead of returning partial output.
 */
#include "Crypto.h"
#include "text/Base64.h"
#include <cerrno>
#include <openssl/evp.h>
#include <stdexcept>
#include <sys/random.h>

namespace pondle::server::crypto {

std::string RandomBytes(std::size_t count) {
  std::string out(count, '\0');
  std::size_t done = 0;
  // One getrandom call may deliver fewer bytes than asked or be interrupted by a signal, so the
  // loop resumes at done until the buffer is full.
  while (done < count) {
    ssize_t n = getrandom(out.data() + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("getrandom failed");
    }
    done += std::size_t(n);
  }
  return out;
}

std::string NewToken() { return text::EncodeBase64Url(RandomBytes(32)); }

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char Hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(length * 2);
  for (unsigned i = 0; i < length; ++i) {
    // High nibble first, two digits for each byte: 0x0A gives "0a", keeping its leading zero.
    out += Hex[digest[i] >> 4];
    out += Hex[digest[i] & 15];
  }
  return out;
}

} // namespace pondle::server::crypto
