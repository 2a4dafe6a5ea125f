#pragma once
// Table tests of record reading: an input value and what reading it gives ("<ok>" or the message).

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/record_fixtures.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas::test {

struct ReadCase {
  json::Value input;
  std::string expected;
};

template <class R>
void expect_reads(const std::vector<ReadCase>& cases) {
  for (const ReadCase& c : cases) {
    EXPECT_EQ(message_of(R::read_from_value(c.input)), c.expected) << json::write_compact(c.input).substr(0, 300);
  }
}

// A record fixture and edits of it: `const Fixture source{"AttestationV3__Source"};` then
// `source({{"tenant_id", S("")}})`.
struct Fixture {
  std::string_view name;
  json::Value operator()(std::initializer_list<Edit> edits = {}) const { return edited(record_fixture(name), edits); }
};

// `unit` repeated n times (a text of n characters when `unit` is one character).
inline std::string repeat(std::string_view unit, std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s.append(unit);
  return s;
}

// A JSON string value.
inline json::Value S(std::string text) { return json::Value::string(std::move(text)); }

// The object's members as the array form of record S (its declared order, null where a member is
// absent), cut to its first `length` elements.
template <class S>
json::Value array_form(const json::Value& object, std::size_t length = detail::Struct<S>::N) {
  json::Array out;
  for (std::string_view name : detail::Struct<S>::names) {
    if (out.size() == length) break;
    const json::Value* v = object.find(name);
    out.push_back(v != nullptr ? *v : json::Value());
  }
  return json::Value::array(std::move(out));
}

}  // namespace varnel::schemas::test
