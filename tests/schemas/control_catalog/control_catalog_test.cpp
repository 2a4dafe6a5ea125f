// The control catalog: its nine members in both forms and the order of its checks, down to the fixed
// set of categories and their display orders.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/control_catalog/catalog_fixture.h"
#include "schemas/control_catalog/control_catalog_v1.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// Checks the whole catalog by replacing parts of one valid fixture and comparing the outcome with
// an exact message. Small helpers copy the fixture's categories and controls, alter the copies and
// gather them into lists, which the edit tables put in place of the original members. For the
// categories the checks run from count through order and uniqueness to the fixed set of ids and
// the display order of each id. The last tests cover the largest number of controls and a catalog
// whose categories were emptied after reading.
const json::Array& categories() { return catalog_fixture().find("categories")->as_array(); }

// Returned by value, so that callers can change their copy while the shared fixture stays as it
// was.
json::Value category(std::size_t i) { return categories()[i]; }
// Replaces only the id and the display order; the title, description and lifecycle remain those of
// category `i`, so a row fails for the id or the order and nothing else.
json::Value category(std::size_t i, std::string_view id, int order) {
  json::Value c = category(i);
  c.set("category_id", text(std::string(id)));
  c.set("display_order", json::Value::integer(order));
  return c;
}
json::Value list(std::initializer_list<json::Value> elements) { return json::Value::array(elements); }

// `n` copies of the fixture's first control, without parameters, with control ids "x0000", "x0001", ...
json::Value controls(int n) {
  const json::Value first = edited(catalog_fixture().find("controls")->as_array().front(), {{"parameters", J("[]")}});
  json::Array out;
  for (int i = 0; i < n; ++i) {
    json::Value control = first;
    // Adding 10000 and dropping the first digit pads with zeros: 7 gives "10007", then "x0007".
    // The padding keeps the ids in sorted order, which the catalog demands; without it "x10" would
    // stand before "x9". This holds up to `n` = 10000, after which "x0000" would come again.
    control.set("control_id", text("x" + std::to_string(10000 + i).substr(1)));
    out.push_back(std::move(control));
  }
  return json::Value::array(std::move(out));
}

TEST(ControlCatalogV1, Categories) {
  const json::Value c0 = category(0), c1 = category(1), c2 = category(2), c3 = category(3), c4 = category(4),
                    c5 = category(5);
  // Membership is judged before mapping: "privacy" given twice, the second time with order 30,
  // breaks both rules and reports this one.
  const std::string kMembership = "Lorim invariant exact_membership failed";
  const std::string kMapping = "Lorim invariant exact_mapping failed";
  // The order of the list goes by `display_order`: raising the first one to 4294967295 makes the
  // list unsorted, while raising the last one keeps it sorted and fails only the mapping. Count
  // comes before uniqueness, so a seventh category that repeats the sixth is "max_items". An empty
  // list is refused while it is read, with a message of its own.
  expect_edit_cases<ControlCatalogV1>(
      "ControlCatalogV1",
      {
          {{}, "<ok>"},
          {{{"categories", list({c1, c0, c2, c3, c4, c5})}}, "categories must be sorted"},
          {{{"categories", list({c0, c1, c2, c3, c5, c4})}}, "categories must be sorted"},
          {{{"categories.1.display_order", J("25")}}, kMapping},
          {{{"categories.5.display_order", J("60")}}, kMapping},
          {{{"categories.2", category(1)}}, "categories must be unique"},
          {{{"categories.2", category(1, "privacy", 30)}}, kMembership},
          // The right ids with each other's display orders: in order, so only the mapping catches them.
          {{{"categories.0", category(0, "privacy", 10)}, {"categories.1", category(1, "prompt_attack", 20)}},
           kMapping},
          {{{"categories", list({c0, c1, c2, c3, c4})}}, "categories violates min_items"},
          {{{"categories", list({c0, c1, c2, c3, c4, c5, c5})}}, "categories violates max_items"},
          {{{"categories", J("[]")}}, "list must contain at least one item"},
          {{{"categories", J("{}")}}, "invalid type: map, expected a sequence"},
          {{{"categories.0.title", text("")}}, "title violates min_length"},
          {{{"categories.0.display_order", J("4294967295")}}, "categories must be sorted"},
          {{{"categories.5.display_order", J("4294967295")}}, kMapping},
          {{{"categories.0.display_order", J("4294967296")}}, "invalid number"},
          // A repeated category id with other display orders is caught by the set, not the order.
          {{{"categories.5", category(5, "grounding", 80)}}, kMembership},
      });
}

TEST(ControlCatalogV1, MembersAndControls) {
  // The first and last controls of the sorted fixture, so `other` before `control` is out of
  // order.
  const json::Value control = catalog_fixture().find("controls")->as_array().front();
  const json::Value other = catalog_fixture().find("controls")->as_array().back();
  // The version may have 64 characters: "5" and 63 more pass, one more fails. A list that is both
  // unsorted and holds a duplicate reports the order.
  expect_edit_cases<ControlCatalogV1>(
      "ControlCatalogV1",
      {
          {{{"catalog_version", text("5")}}, "<ok>"},
          {{{"catalog_version", text("5" + repeated("a", 63))}}, "<ok>"},
          {{{"catalog_version", text("1.0.0-rc.1+build_5")}}, "<ok>"},
          {{{"catalog_version", text("")}}, "catalog_version violates min_length"},
          {{{"catalog_version", text("5" + repeated("a", 64))}}, "catalog_version violates max_length"},
          {{{"catalog_version", text("v5")}}, "catalog_version violates character_class version"},
          {{{"catalog_version", text("5 0")}}, "catalog_version violates character_class version"},
          {{{"catalog_version", text("5/0")}}, "catalog_version violates character_class version"},
          {{{"catalog_version", J("5")}}, "invalid type: number, expected a string"},
          {{{"schema", text("varnel.control_catalog.v2")}},
           R"(value "varnel.control_catalog.v2" must equal pinned literal "varnel.control_catalog.v1")"},
          {{{"catalog_id", text("control")}}, R"(value "control" must equal pinned literal "controls")"},
          {{{"catalog_id", J("null")}}, "invalid type: null, expected a string"},
          {{{"semantic_concept_catalog_sha256", text(repeated("A", 64))}},
           "value \"" + repeated("A", 64) + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {{{"release_signature_set.signatures", J("[]")}}, "list must contain at least one item"},
          {{{"controls", J("[]")}}, "<ok>"},
          {{{"controls", J("null")}}, "invalid type: null, expected a sequence"},
          {{{"controls", list({other, control})}}, "controls must be sorted"},
          {{{"controls", list({control, control})}}, "controls must be unique"},
          {{{"controls", list({other, control, control})}}, "controls must be sorted"},
          {{{"controls.1.title", text("")}}, "title violates min_length"},
          {{{"controls.1", J("[]")}},
           "invalid length 0, expected struct ControlCatalogV1__ControlUnchecked with 23 elements"},
          // The first failing member in document order ends the read; missing members come after.
          {{{"catalog_version", removed}, {"controls", J("7")}}, "invalid type: number, expected a sequence"},
          {{{"controls", removed}, {"catalog_version", removed}}, "missing field `catalog_version`"},
      });
  // The string is the catalog's own schema name, which still does not stand for a catalog.
  expect_whole_value_refusals<ControlCatalogV1>("ControlCatalogV1", "struct ControlCatalogV1Unchecked",
                                                {"null", "\"varnel.control_catalog.v1\""});
  expect_written_as_fixture<ControlCatalogV1>("ControlCatalogV1");
}

TEST(ControlCatalogV1, ControlCount) {
  const json::Value valid = record_fixture("ControlCatalogV1");
  // The generated ids are sorted and unique, so the count alone decides: 4096 controls pass and
  // 4097 do not.
  EXPECT_EQ(message_of(ControlCatalogV1::read_from_value(edited(valid, {{"controls", controls(4096)}}))), "<ok>");
  EXPECT_EQ(message_of(ControlCatalogV1::read_from_value(edited(valid, {{"controls", controls(4097)}}))),
            "controls violates max_items");
}

// A list that must not be empty cannot be written empty, so a catalog built without categories does
// not convert.
TEST(ControlCatalogV1, EmptyCategoriesDoNotWrite) {
  // The unchecked form is used because its members can be changed after reading, without the
  // catalog's checks being run again.
  auto unchecked = ControlCatalogV1Unchecked::read_from_value(catalog_fixture());
  ASSERT_TRUE(unchecked) << unchecked.error();
  // The list has to be emptied here, since a document with empty categories is already refused
  // while reading.
  unchecked->categories.clear();
  // This must come before the next line, which moves the catalog away.
  EXPECT_EQ(text_of(ControlCatalogV1Unchecked::to_value(*unchecked)), "<error> list must contain at least one item");
  // The conversion reports the same list message, not "categories violates min_items".
  EXPECT_EQ(message_of(ControlCatalogV1::try_from(std::move(*unchecked))), "list must contain at least one item");
}

}  // namespace
}  // namespace varnel::schemas::test
