#pragma once
// Test helpers: JSON values from text, and the message of a result ("<ok>" when it holds a value).

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas::test {

inline json::Value J(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << "bad test JSON: " << text;
  return v ? std::move(*v) : json::Value();
}

template <class R>
std::string message_of(const R& result) {
  return result.has_value() ? std::string("<ok>") : result.error();
}

// The compact JSON text of a written record, or its writer's message.
inline std::string text_of(const Written& w) { return w ? json::write_compact(*w) : "<error> " + w.error(); }

}  // namespace varnel::schemas::test
