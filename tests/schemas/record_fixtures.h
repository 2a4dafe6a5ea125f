#pragma once
// Record fixtures: valid records as JSON files in tests/schemas/<family>/fixtures/<Record>.json (the
// record's name as its messages print it, without "Unchecked"), and small edits of them, so that a test
// states only what it changes.
//
//   json::Value bad = edited(record_fixture("ConfigRevisionV1"), {{"changes.0.rule_id", J(R"("b")")},
//                                                                 {"expected_parent_config_hash", removed}});

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace varnel::schemas::test {

// The fixture's JSON value; a missing or unreadable fixture fails the test and gives null.
json::Value record_fixture(std::string_view record_name);
// Whether a fixture of that name exists.
bool has_record_fixture(std::string_view record_name);

// One edit: the value at a dotted path (object member names, or decimal indexes into arrays) is replaced
// (or, for the last piece of an object path, added); `removed` takes the member out.
inline constexpr std::nullopt_t removed = std::nullopt;
struct Edit {
  std::string_view path;
  std::optional<json::Value> value;
};
// The edits in order; a path that does not resolve fails the test.
json::Value edited(json::Value value, std::initializer_list<Edit> edits);

}  // namespace varnel::schemas::test
