#pragma once
// Secret bytes (seeds, HMAC keys, the text that held them), wiped before their memory is released.

#include <openssl/crypto.h>

#include <string>
#include <utility>

namespace varnel {

// `Bytes` is a contiguous container: std::string or std::array<std::uint8_t, N>.
template <class Bytes = std::string>
struct Wiped {
  Bytes bytes{};

  Wiped() = default;
  explicit Wiped(Bytes b) : bytes(std::move(b)) {}
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() {
    if (bytes.size() != 0) OPENSSL_cleanse(bytes.data(), bytes.size());
  }
};

}  // namespace varnel
