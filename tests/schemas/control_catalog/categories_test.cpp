// A catalog category: its five members in both forms, its two word sets, and its text checks.

#include <gtest/gtest.h>

#include <string>

#include "schemas/control_catalog/categories.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// Checks a single catalog category by editing a valid fixture and comparing the outcome with an
// exact message. The edit table covers the length limits, the two word sets, the number range and
// which of several faults is reported first. Two further calls cover values that are no category
// at all and the written form of the unedited fixture.
TEST(ControlCatalogV1Category, ReadingAndChecks) {
  const std::string kCategories =
      "one of `prompt_attack`, `privacy`, `lexical_policy`, `policy_conformity`, `grounding`, `content_safety`";
  // Each row holds its edits, then the expected outcome; no edits means the fixture itself.
  // `display_order` must fit 32 unsigned bits, so 4294967295 reads and 4294967296 does not, and
  // `1e1` is refused although it equals 10. With both texts empty the title is reported, as it is
  // checked first.
  expect_edit_cases<ControlCatalogV1_Category>(
      "ControlCatalogV1__Category",
      {
          {{}, "<ok>"},
          {{{"title", text(repeated("t", 128))}}, "<ok>"},
          {{{"title", text(repeated(kE, 128))}}, "<ok>"},
          {{{"title", text(repeated("t", 129))}}, "title violates max_length"},
          {{{"description", text(repeated("d", 1024))}}, "<ok>"},
          {{{"description", text(repeated("d", 1025))}}, "description violates max_length"},
          {{{"description", text("")}}, "description violates min_length"},
          {{{"title", text("")}, {"description", text("")}}, "title violates min_length"},
          {{{"lifecycle", text("Active")}},
           "unknown variant `Active`, expected one of `active`, `deprecated`, `retired`"},
          {{{"lifecycle", J(R"({"retired":null})")}}, "<ok>"},
          {{{"category_id", text("privac")}}, "unknown variant `privac`, expected " + kCategories},
          {{{"category_id", text("Privacy")}}, "unknown variant `Privacy`, expected " + kCategories},
          {{{"category_id", J(R"({"privacy":null})")}}, "<ok>"},
          {{{"category_id", J(R"({"privacy":true})")}}, "invalid type: boolean `true`, expected unit"},
          {{{"category_id", J(R"({"privacy":{}})")}}, "invalid type: map, expected unit"},
          {{{"category_id", J(R"({})")}}, "invalid value: map, expected map with a single key"},
          {{{"category_id", J("1")}}, "invalid type: number, expected string or map"},
          {{{"display_order", J("0")}}, "<ok>"},
          {{{"display_order", J("4294967295")}}, "<ok>"},
          {{{"display_order", J("4294967296")}}, "invalid number"},
          {{{"display_order", J("-1")}}, "invalid number"},
          {{{"display_order", J("10.5")}}, "invalid number"},
          {{{"display_order", J("1e1")}}, "invalid number"},
          {{{"display_order", text("10")}}, R"(invalid type: string "10", expected u32)"},
          {{{"title", J("null")}}, "invalid type: null, expected a string"},
          // Every given member is read before a missing one is named.
          {{{"note", text("x")}, {"title", removed}},
           "unknown field `note`, expected one of `category_id`, `title`, `description`, `lifecycle`, `display_order`"},
          {{{"display_order", removed}, {"title", removed}}, "missing field `title`"},
      });
  // A null and a bare string must both be refused as a whole; the message names the unchecked
  // struct, not the category type.
  expect_whole_value_refusals<ControlCatalogV1_Category>(
      "ControlCatalogV1__Category", "struct ControlCatalogV1__CategoryUnchecked", {"null", "\"privacy\""});
  // Comes last because it needs no edits: the fixture must be written back as it stands.
  expect_written_as_fixture<ControlCatalogV1_Category>("ControlCatalogV1__Category");
}

}  // namespace
}  // namespace varnel::schemas::test
