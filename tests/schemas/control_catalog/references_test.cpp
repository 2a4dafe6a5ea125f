// Pinned catalog references and requirement classes: their form only, in both forms.

#include <gtest/gtest.h>

#include <string>

#include "schemas/control_catalog/references.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// Reading comes before the checks: an uppercase digest is reported even though the catalog id is
// empty as well. Among the checks catalog_id goes first, so its excess length hides the empty
// entry_id.
TEST(ControlCatalogV1PinnedCatalogReference, ReadingAndChecks) {
  // Shared by the five refused catalog ids. An identifier must not begin with a digit or
  // underscore, and a space, slash or plus is refused inside it; hyphens, underscores and dots are
  // fine after the first letter.
  const std::string kIdentifier = "catalog_id violates character_class identifier";
  // The length rows put "a" before the repeated letter: 1 + 127 is 128 characters and fits, 1 +
  // 128 is one too many.
  expect_edit_cases<ControlCatalogV1_PinnedCatalogReference>(
      "ControlCatalogV1__PinnedCatalogReference",
      {
          {{}, "<ok>"},
          {{{"catalog_id", text("evidence-families")}, {"entry_id", text("control_result_summary")}}, "<ok>"},
          {{{"entry_id", text("control.input.clinical_relevance.decision")}}, "<ok>"},
          {{{"entry_id", text("a" + repeated("b", 127))}}, "<ok>"},
          {{{"entry_id", text("a" + repeated("b", 128))}}, "entry_id violates max_length"},
          {{{"entry_id", text("-a")}}, "entry_id violates character_class identifier"},
          {{{"catalog_id", text("")}}, "catalog_id violates min_length"},
          {{{"catalog_id", text("1telemetry")}}, kIdentifier},
          {{{"catalog_id", text("_telemetry")}}, kIdentifier},
          {{{"catalog_id", text("tele metry")}}, kIdentifier},
          {{{"catalog_id", text("tele/metry")}}, kIdentifier},
          {{{"catalog_id", text("tele+metry")}}, kIdentifier},
          {{{"catalog_id", text("a" + repeated("b", 128))}, {"entry_id", text("")}}, "catalog_id violates max_length"},
          {{{"catalog_sha256", text(repeated("A", 64))}, {"catalog_id", text("")}},
           "value \"" + repeated("A", 64) + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"entry_id", J("1")}}, "invalid type: number, expected a string"},
          {{{"note", text("x")}}, "unknown field `note`, expected one of `catalog_id`, `catalog_sha256`, `entry_id`"},
          {{{"entry_id", removed}}, "missing field `entry_id`"},
      });
  expect_whole_value_refusals<ControlCatalogV1_PinnedCatalogReference>(
      "ControlCatalogV1__PinnedCatalogReference", "struct ControlCatalogV1__PinnedCatalogReferenceUnchecked",
      {"null", "\"telemetry\""});
  expect_written_as_fixture<ControlCatalogV1_PinnedCatalogReference>("ControlCatalogV1__PinnedCatalogReference");
}

// This record has a single member, so its cases are written out as whole JSON texts instead of
// edits to a fixture.
TEST(ControlCatalogV1RequirementClass, ReadingAndChecks) {
  const auto read = [](const std::string& json) {
    return message_of(ControlCatalogV1_RequirementClass::read_from_value(J(json)));
  };
  EXPECT_EQ(read(R"({"concept_id":"pii_detection"})"), "<ok>");
  EXPECT_EQ(read(R"(["pii_detection"])"), "<ok>");
  // The two lines above show only that both forms read; this one shows that they give the same
  // value.
  EXPECT_TRUE(ControlCatalogV1_RequirementClass::read_from_value(J(R"(["pii_detection"])")) ==
              ControlCatalogV1_RequirementClass::read_from_value(J(R"({"concept_id":"pii_detection"})")));
  // With one member the message says "1 element", in the singular.
  EXPECT_EQ(read("[]"), "invalid length 0, expected struct ControlCatalogV1__RequirementClassUnchecked with 1 element");
  EXPECT_EQ(read(R"(["a","b"])"), "invalid length 2, expected fewer elements in array");
  EXPECT_EQ(read(R"("pii_detection")"),
            R"(invalid type: string "pii_detection", expected struct ControlCatalogV1__RequirementClassUnchecked)");
  // With a single known field the message names it directly, without the "one of" used for the
  // three fields of the pinned reference.
  EXPECT_EQ(read(R"({"concept_id":"pii_detection","note":1})"), "unknown field `note`, expected `concept_id`");
  EXPECT_EQ(read(R"({})"), "missing field `concept_id`");
  // A null member counts as present with the wrong type, not as missing.
  EXPECT_EQ(read(R"({"concept_id":null})"), "invalid type: null, expected a string");
  EXPECT_EQ(read(R"({"concept_id":""})"), "concept_id violates min_length");
  EXPECT_EQ(read(R"({"concept_id":"a)" + repeated("b", 128) + "\"}"), "concept_id violates max_length");
  // The valid leading "a" leaves the second character as the only reason to refuse.
  EXPECT_EQ(read(R"({"concept_id":"a)" + kE + "\"}"), "concept_id violates character_class identifier");
  // Length counts characters: 128 two-byte letters pass the length checks and fail the class only.
  EXPECT_EQ(read(R"({"concept_id":")" + repeated(kE, 128) + "\"}"), "concept_id violates character_class identifier");
  // These 129 letters break both the length and the class rule, so the message shows that length
  // is checked first.
  EXPECT_EQ(read(R"({"concept_id":")" + repeated(kE, 129) + "\"}"), "concept_id violates max_length");
}

}  // namespace
}  // namespace varnel::schemas::test
