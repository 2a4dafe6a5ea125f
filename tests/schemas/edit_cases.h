#pragma once
// Table tests over a record's fixture: each row edits the valid fixture and names the message its reader
// gives ("<ok>" when it reads), so a test of a 59-member record states only what it changes.
//
//   expect_edit_cases<ConfigRevisionV1>("ConfigRevisionV1", {{{{"revision_id", J(R"("cr_")")}}, "revision_id violates min_length"},
//                                                            {{}, "<ok>"}});

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/writer.h"
#include "schemas/json_literal.h"
#include "schemas/record_fixtures.h"

namespace varnel::schemas::test {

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
    EXPECT_EQ(message_of(R::read_from_value(edited(valid, c.edits))), c.expected) << fixture << ": " << describe(c.edits);
  }
}

}  // namespace varnel::schemas::test
