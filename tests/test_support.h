#pragma once
// Small helpers many test files share.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "core/crypto.h"
#include "platform/base64.h"
#include "platform/json/reader.h"

namespace varnel::test_support {

// A JSON document the test wrote itself; a parse failure fails the test and gives null.
inline json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? std::string() : v.error().to_string());
  return v ? std::move(*v) : json::Value();
}
// The same, short for tables of cases.
inline json::Value J(std::string_view text) { return parse(text); }

// The text of an error: its message(), else its to_string(), else the error itself (a string).
template <class E>
std::string error_text(const E& error) {
  if constexpr (requires { error.message(); }) {
    return std::string(error.message());
  } else if constexpr (requires { error.to_string(); }) {
    return error.to_string();
  } else {
    return std::string(error);
  }
}

// "<ok>" for a success, else the error's text: one string to compare, whatever the error type.
template <class T, class E>
std::string message_of(const std::expected<T, E>& result) {
  return result ? std::string("<ok>") : error_text(result.error());
}
// A bare error's text.
template <class E>
std::string message_of(const E& error) {
  return error_text(error);
}

// A signing key whose seed is 32 copies of `fill`.
inline crypto::SigningKey key_from(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return crypto::SigningKey::from_seed(seed);
}

// A key's public half, and a signature made with it, in base64 as records carry them.
inline std::string public_key_of(const crypto::SigningKey& key) {
  return base64::encode(crypto::as_chars(key.public_key()));
}
inline std::string sign_b64(const crypto::SigningKey& key, std::string_view bytes) {
  return base64::encode(crypto::as_chars(key.sign(bytes)));
}

// A copy of an object with one member set (replaced in place, or appended) or removed.
inline json::Value with_member(json::Value object, std::string_view name, json::Value member) {
  object.set(name, std::move(member));
  return object;
}
inline json::Value without_member(json::Value object, std::string_view name) {
  object.erase(name);
  return object;
}

}  // namespace varnel::test_support
