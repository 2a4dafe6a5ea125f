#pragma once
// Test helpers: JSON values from text, the message of a result ("<ok>" when it holds a value), what
// reading a record from text gives, and what a written record holds.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "schemas/runtime/messages.h"
#include "test_support.h"

namespace varnel::schemas::test {

using test_support::J;
using test_support::message_of;

// What reading a record of type R from JSON text gives: "<ok>", or the reader's message. `read` reads
// the text directly, `read_held` as a member a tagged union held back until it knew its tag.
template <class R>
std::string read(std::string_view json) {
  return message_of(R::read_from_value(J(json)));
}
template <class R>
std::string read_held(std::string_view json) {
  return message_of(R::read_from_value(J(json), Source::Held));
}

// The compact JSON text of a written record, or its writer's message.
inline std::string text_of(const Written& w) { return w ? json::write_compact(*w) : "<error> " + w.error(); }

// The member names of a written record in their written order (none when it was not written).
inline std::vector<std::string> member_names(const Written& w) {
  std::vector<std::string> names;
  if (w) {
    for (const json::Member& m : w->as_object()) names.push_back(m.name);
  }
  return names;
}

}  // namespace varnel::schemas::test
