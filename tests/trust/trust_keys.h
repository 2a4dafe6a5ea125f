#pragma once
// Test keys for the trust-anchor and key-registry tests: signing keys from a repeated seed byte, and
// public keys that must never become anchors.

#include <array>
#include <cstdint>
#include <string>

#include "core/crypto.h"
#include "platform/base64.h"

namespace varnel::trust_test {

inline crypto::SigningKey key_of(std::uint8_t n) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(n);
  return crypto::SigningKey::from_seed(seed);
}

inline std::string pub(const crypto::SigningKey& k) { return std::string(crypto::as_chars(k.public_key())); }
inline std::string pub_b64(const crypto::SigningKey& k) { return base64::encode(pub(k)); }

// The neutral point (y = 1): a valid encoding of small order.
inline std::string small_order_key() {
  std::string k(32, '\0');
  k[0] = 1;
  return k;
}

// 32 bytes that encode no point of the curve.
inline std::string non_point_key() {
  for (int y = 2;; ++y) {
    std::string k(32, '\0');
    k[0] = static_cast<char>(y);
    if (!crypto::VerifyingKey::from_bytes(k)) return k;
  }
}

}  // namespace varnel::trust_test
