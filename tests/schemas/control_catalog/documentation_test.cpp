// A control's documentation: six texts with their bounds, a fixture id of the reference class, and a
// display order.

#include <gtest/gtest.h>

#include <string>

#include "schemas/control_catalog/documentation.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// Texts are checked in member order: an empty summary together with a display label of 129
// characters reports the summary. A single space satisfies min_length, since nothing is trimmed
// before counting.
TEST(ControlCatalogV1Documentation, ReadingAndChecks) {
  // Shared by the five refused ids. The first character must be a letter or digit, so "a" and "7"
  // pass while "_a", "-a" and ".a" fail, though all three signs are accepted later in an id.
  // Spaces and letters outside ASCII are refused after a valid first character too.
  const std::string kClass = "test_fixture_id violates character_class reference";
  // Limits count characters, not bytes: 1024 copies of the two-byte letter take 2048 bytes and
  // still fit the summary. The display order is a u32, so 4294967295 is the last value accepted;
  // one more, a negative or a fraction is an invalid number, while null is a wrong type.
  expect_edit_cases<ControlCatalogV1_Documentation>(
      "ControlCatalogV1__Documentation",
      {
          {{}, "<ok>"},
          {{{"summary", text(repeated("s", 1024))}}, "<ok>"},
          {{{"summary", text(repeated(kE, 1024))}}, "<ok>"},
          {{{"summary", text(repeated("s", 1025))}}, "summary violates max_length"},
          {{{"summary", text(" ")}}, "<ok>"},
          {{{"summary", text("")}, {"display_label", text(repeated("l", 129))}}, "summary violates min_length"},
          {{{"customer_guidance", text("")}}, "customer_guidance violates min_length"},
          {{{"customer_guidance", text(repeated("g", 4096))}}, "<ok>"},
          {{{"customer_guidance", text(repeated("g", 4097))}}, "customer_guidance violates max_length"},
          {{{"limitations", text("")}}, "limitations violates min_length"},
          {{{"limitations", text(repeated("l", 4097))}}, "limitations violates max_length"},
          {{{"required_setup", text("")}}, "required_setup violates min_length"},
          {{{"required_setup", text(repeated("r", 4097))}}, "required_setup violates max_length"},
          {{{"test_fixture_id", text("a")}}, "<ok>"},
          {{{"test_fixture_id", text("7")}}, "<ok>"},
          {{{"test_fixture_id", text("ref@v1/x+y:z-w.v_2")}}, "<ok>"},
          {{{"test_fixture_id", text("_a")}}, kClass},
          {{{"test_fixture_id", text("-a")}}, kClass},
          {{{"test_fixture_id", text(".a")}}, kClass},
          {{{"test_fixture_id", text("a b")}}, kClass},
          {{{"test_fixture_id", text("a" + kE)}}, kClass},
          {{{"test_fixture_id", text("")}}, "test_fixture_id violates min_length"},
          {{{"test_fixture_id", text(repeated("t", 129))}}, "test_fixture_id violates max_length"},
          {{{"display_label", text("")}}, "display_label violates min_length"},
          {{{"display_label", text(repeated(kE, 128))}}, "<ok>"},
          {{{"display_order", J("0")}}, "<ok>"},
          {{{"display_order", J("4294967295")}}, "<ok>"},
          {{{"display_order", J("4294967296")}}, "invalid number"},
          {{{"display_order", J("-1")}}, "invalid number"},
          {{{"display_order", J("1.5")}}, "invalid number"},
          {{{"display_order", J("null")}}, "invalid type: null, expected u32"},
          {{{"display_label", removed}}, "missing field `display_label`"},
      });
  // A bare string is refused like null, and the expected message quotes its content.
  expect_whole_value_refusals<ControlCatalogV1_Documentation>(
      "ControlCatalogV1__Documentation", "struct ControlCatalogV1__DocumentationUnchecked", {"null", "\"docs\""});
  expect_written_as_fixture<ControlCatalogV1_Documentation>("ControlCatalogV1__Documentation");
}

}  // namespace
}  // namespace varnel::schemas::test
