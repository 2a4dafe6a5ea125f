#pragma once
// Small helpers many test files share.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/json/reader.h"
#include "core/crypto.h"

namespace varnel::test_support {

// A JSON document the test wrote itself; a parse failure fails the test and gives null.
inline json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text << ": " << (v ? std::string() : v.error().to_string());
  return v ? std::move(*v) : json::Value();
}

// A signing key whose seed is 32 copies of `fill`.
inline crypto::SigningKey key_from(std::uint8_t fill) {
  std::array<std::uint8_t, 32> seed;
  seed.fill(fill);
  return crypto::SigningKey::from_seed(seed);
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
