#pragma once
// Table tests over a record's fixture: each row edits the valid fixture and names the message its reader
// gives ("<ok>" when it reads), so a test of a 59-member record states only what it changes.
//
//   expect_edit_cases<ConfigRevisionV1>("ConfigRevisionV1",
//                                       {{{{"revision_id", J(R"("cr_")")}}, "revision_id violates min_length"},
//                                        {{{"changes", J("[]")}, {"policy_id", removed}}, "missing field `policy_id`"},
//                                        {{}, "<ok>"}});

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/record_fixtures.h"

namespace varnel::schemas::test {

// A JSON string (for edits that set a text built in code).
// A letter outside ASCII: one character, two bytes (lengths count characters, classes see letters).
inline const std::string kE = "\xc3\xa9";

inline json::Value text(std::string s) { return json::Value::string(std::move(s)); }

// `unit` n times (for texts of a given length in characters, `unit` being one character).
inline std::string repeated(std::string_view unit, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.append(unit);
  return s;
}

// The member values of a fixture in its document order: its array form, for a fixture that stands in
// declared order.
inline json::Array fixture_elements(std::string_view fixture) {
  const json::Value object = record_fixture(fixture);
  json::Array elements;
  if (!object.is_object()) return elements;
  for (const json::Member& m : object.as_object()) elements.push_back(m.value);
  return elements;
}

struct EditCase {
  std::vector<Edit> edits;
  std::string expected;
};

inline json::Value edited(json::Value value, const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) value = edited(std::move(value), {edit});
  return value;
}

inline std::string describe(const std::vector<Edit>& edits) {
  std::string out;
  for (const Edit& edit : edits) {
    out.append(out.empty() ? "" : ", ").append(edit.path).append(" = ");
    out.append(edit.value ? json::write_compact(*edit.value).substr(0, 80) : "(removed)");
  }
  return out.empty() ? "(unedited)" : out;
}

template <class R>
void expect_edit_cases(std::string_view fixture, const std::vector<EditCase>& cases) {
  const json::Value valid = record_fixture(fixture);
  for (const EditCase& c : cases) {
    EXPECT_EQ(message_of(R::read_from_value(edited(valid, c.edits))), c.expected)
        << fixture << ": " << describe(c.edits);
  }
}

// A fixture that stands in declared order, every member present, is written back as itself: same member
// order, same texts, nulls kept.
template <class R>
void expect_written_as_fixture(std::string_view fixture) {
  const json::Value document = record_fixture(fixture);
  auto r = R::read_from_value(document);
  ASSERT_TRUE(r) << fixture << ": " << r.error();
  EXPECT_EQ(text_of(R::to_value(*r)), json::write_compact(document)) << fixture;
}

// The fixture's array form reads; one element short and one too many are refused, and so is each of
// `others` (JSON texts of values that are neither object nor array). `expecting`: "struct <name>".
template <class R>
void expect_whole_value_refusals(std::string_view fixture, std::string_view expecting,
                                 std::initializer_list<std::string_view> others) {
  const json::Array elements = fixture_elements(fixture);
  const std::size_t n = elements.size();
  const auto read = [](json::Array a) { return message_of(R::read_from_value(json::Value::array(std::move(a)))); };
  EXPECT_EQ(read(elements), "<ok>") << fixture;
  EXPECT_EQ(read({elements.begin(), elements.end() - 1}), "invalid length " + std::to_string(n - 1) + ", expected " +
                                                              std::string(expecting) + msg::with_elements("", n));
  json::Array longer = elements;
  longer.push_back(text("x"));
  EXPECT_EQ(read(longer), "invalid length " + std::to_string(n + 1) + ", expected fewer elements in array");
  for (std::string_view other : others) {
    EXPECT_EQ(message_of(R::read_from_value(J(other))),
              "invalid type: " + msg::found(J(other), Source::Direct) + ", expected " + std::string(expecting));
  }
}

}  // namespace varnel::schemas::test
