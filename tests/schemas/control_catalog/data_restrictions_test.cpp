// A control's data restrictions: two lists of opaque names in Lorim order, judged allowed list first.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schemas/control_catalog/data_restrictions.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// `n` distinct names in order: "n000", "n001", ...
json::Value names(int n) {
  json::Array out;
  for (int i = 0; i < n; ++i) {
    // Counting from 1000 keeps the leading zeros: i = 7 gives "1007", and dropping the first digit
    // leaves "007", so the name is "n007". The fixed width makes byte order follow the index. This
    // holds for i up to 999; i = 1000 would give "n000" again.
    std::string name = std::to_string(1000 + i);
    out.push_back(text("n" + name.substr(1)));
  }
  return json::Value::array(std::move(out));
}

// The rows pin which message wins when several could apply. Within a list, order is judged before
// uniqueness, so "b", "a", "b" is reported as unsorted although "b" also repeats. The same name
// may stand in both lists.
TEST(ControlCatalogV1DataRestrictions, ReadingAndChecks) {
  const json::Value kEmpty = J("[]");
  // names(256) sits on the size limit and names(257) is one over it; both are sorted and distinct,
  // so only the size can fail. "a10" comes before "a9" because '1' is below '9', and "Zeta" before
  // "alpha" because capitals have lower byte values.
  expect_edit_cases<ControlCatalogV1_DataRestrictions>(
      "ControlCatalogV1__DataRestrictions",
      {
          {{}, "<ok>"},
          {{{"allowed_data_classes", kEmpty}, {"prohibited_data_classes", kEmpty}}, "<ok>"},
          {{{"allowed_data_classes", J(R"(["free_text"])")}, {"prohibited_data_classes", J(R"(["free_text"])")}},
           "<ok>"},
          {{{"allowed_data_classes", names(256)}}, "<ok>"},
          {{{"allowed_data_classes", names(257)}}, "allowed_data_classes violates max_items"},
          {{{"allowed_data_classes", J(R"(["person_name","email_address"])")}}, "allowed_data_classes must be sorted"},
          {{{"allowed_data_classes", J(R"(["email_address","email_address"])")}},
           "allowed_data_classes must be unique"},
          {{{"allowed_data_classes", J(R"(["b","a","b"])")}}, "allowed_data_classes must be sorted"},
          // Digit-only names compare by length first; other names byte by byte.
          {{{"allowed_data_classes", J(R"(["10","9"])")}}, "allowed_data_classes must be sorted"},
          {{{"allowed_data_classes", J(R"(["9","10"])")}}, "<ok>"},
          {{{"allowed_data_classes", J(R"(["a10","a9"])")}}, "<ok>"},
          {{{"allowed_data_classes", J(R"(["Zeta","alpha"])")}}, "<ok>"},
          {{{"allowed_data_classes", J(R"(["alpha","Zeta"])")}}, "allowed_data_classes must be sorted"},
          {{{"allowed_data_classes", J(R"(["","a"])")}}, "<ok>"},
          {{{"prohibited_data_classes", J(R"(["b","a"])")}}, "prohibited_data_classes must be sorted"},
          {{{"prohibited_data_classes", names(257)}}, "prohibited_data_classes violates max_items"},
          {{{"allowed_data_classes", J(R"(["b","a"])")}, {"prohibited_data_classes", names(257)}},
           "allowed_data_classes must be sorted"},
          {{{"data_class_catalog_sha256", text(std::string(64, 'A'))}},
           "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"data_class_catalog_sha256", text(std::string(63, 'a'))}},
           "value \"" + std::string(63, 'a') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"allowed_data_classes", J(R"(["a",1])")}}, "invalid type: number, expected a string"},
          {{{"allowed_data_classes", J(R"("a")")}}, R"(invalid type: string "a", expected a sequence)"},
          {{{"prohibited_data_classes", removed}}, "missing field `prohibited_data_classes`"},
      });
  // The array form is built from the fixture's members in document order, so it reads only while
  // the fixture stands in declared order.
  expect_whole_value_refusals<ControlCatalogV1_DataRestrictions>(
      "ControlCatalogV1__DataRestrictions", "struct ControlCatalogV1__DataRestrictionsUnchecked", {"null", "true"});
  // The comparison is of compact text, so a changed member order fails here as well as a changed
  // value.
  expect_written_as_fixture<ControlCatalogV1_DataRestrictions>("ControlCatalogV1__DataRestrictions");
}

}  // namespace
}  // namespace varnel::schemas::test
