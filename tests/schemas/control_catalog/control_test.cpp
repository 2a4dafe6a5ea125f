// A catalog control: its 23 members in both forms, the order of its checks, the limits of its lists and
// its written form, which the catalog's self-hash covers.

#include <gtest/gtest.h>

#include <string>

#include "schemas/control_catalog/control.h"
#include "schemas/edit_cases.h"

namespace varnel::schemas::test {
namespace {

// The valid fixture, read once.
const json::Value& control_fixture() {
  // Initialised on the first call and kept until the program ends, so the returned reference stays
  // valid. It is const: a helper that wants a changed control has to copy it first.
  static const json::Value value = record_fixture("ControlCatalogV1__Control");
  return value;
}

// `n` copies of the list's first element with `member` set to "x000", "x001", ... in that order.
json::Value numbered(std::string_view list, std::string_view member, int n) {
  // The copied element serves as a pattern, so members other than `member` keep valid values and
  // cannot cause a refusal of their own. The list must exist in the fixture and hold at least one
  // element, as neither the lookup nor `front` is checked here.
  const json::Value first = control_fixture().find(list)->as_array().front();
  json::Array out;
  for (int i = 0; i < n; ++i) {
    json::Value element = first;
    // Adding 1000 and dropping the first digit pads to three digits: 7 gives "1007", then "x007",
    // and 256 gives "x256". Text order then equals number order, so a list over the limit fails
    // for its count and one within it passes the order check. Beyond `n` = 1000 the ids would
    // repeat from "x000".
    element.set(member, text("x" + std::to_string(1000 + i).substr(1)));
    out.push_back(std::move(element));
  }
  return json::Value::array(std::move(out));
}

// The digest is the same well-formed run of 64 letters in each reference, so that two references
// differ only in the ids given. The ids are put into the JSON text without escaping, so they must
// not contain quotes or backslashes.
json::Value reference(const std::string& catalog_id, const std::string& entry_id) {
  return J(R"({"catalog_id":")" + catalog_id + R"(","catalog_sha256":")" + std::string(64, 'a') + R"(","entry_id":")" +
           entry_id + "\"}");
}

// Lets a table row spell out its elements in a chosen order, including unsorted and repeated ones.
json::Value array_of(std::initializer_list<json::Value> elements) { return json::Value::array(elements); }

// The member values of an object, in its order.
json::Value values_of(const json::Value& object) {
  // Builds the array form, in which a value is known by its position alone. The names are dropped,
  // so the object's members must already stand in declared order for the result to read as the
  // same record.
  json::Array out;
  for (const json::Member& m : object.as_object()) out.push_back(m.value);
  return json::Value::array(std::move(out));
}

// Covers the rules on values that have the right type: lengths, character classes, list sizes,
// order and uniqueness. Where an edit breaks two rules, the expected message shows which is
// checked first.
TEST(ControlCatalogV1Control, Checks) {
  // Expected for ids that start with a digit or an underscore, or contain a slash or a space. An
  // empty id does not get this message but "min_length", so the length is judged before the
  // characters.
  const std::string kIdClass = "control_id violates character_class identifier";
  // An empty list is accepted for the parameters and the five reference lists, and refused only
  // for `satisfies`.
  const json::Value kNone = J("[]");
  // The limit is 64 for `satisfies`, `required_secret_reference_classes` and
  // `required_integrations`, and 256 for the other lists; each is tried at the limit and one
  // above. References are compared by `entry_id` alone: "zz"/"a" before "aa"/"b" is sorted, and
  // two entries "b" from different catalogs are duplicates. Elements numbered from
  // `required_telemetry` fill the other reference lists too, as all five take the same shape. An
  // id of 129 characters beside an empty title reports the id, which is checked first.
  expect_edit_cases<ControlCatalogV1_Control>(
      "ControlCatalogV1__Control",
      {
          {{}, "<ok>"},
          {{{"control_id", text("a" + repeated("b", 127))}}, "<ok>"},
          {{{"control_id", text("a" + repeated("b", 128))}}, "control_id violates max_length"},
          {{{"control_id", text("")}}, "control_id violates min_length"},
          {{{"control_id", text("1a")}}, kIdClass},
          {{{"control_id", text("_a")}}, kIdClass},
          {{{"control_id", text("a/b")}}, kIdClass},
          {{{"control_id", text("a b")}}, kIdClass},
          {{{"control_id", text("a" + kE)}}, kIdClass},
          {{{"control_id", text(repeated("a", 129))}, {"title", text("")}}, "control_id violates max_length"},
          {{{"title", text(repeated(kE, 128))}}, "<ok>"},
          {{{"title", text(repeated(kE, 129))}}, "title violates max_length"},
          {{{"title", text("")}}, "title violates min_length"},
          {{{"description", text(repeated("d", 2048))}}, "<ok>"},
          {{{"description", text(repeated("d", 2049))}}, "description violates max_length"},
          {{{"description", text("")}}, "description violates min_length"},
          {{{"runtime_compatibility", text("0.1.0")}}, "<ok>"},
          {{{"runtime_compatibility", text("v1")}}, "runtime_compatibility violates character_class version"},
          {{{"runtime_compatibility", text(repeated("1", 65))}}, "runtime_compatibility violates max_length"},
          {{{"runtime_compatibility", text("")}}, "runtime_compatibility violates min_length"},
          // satisfies: read non-empty, then count, order and uniqueness by concept_id.
          {{{"satisfies", kNone}}, "list must contain at least one item"},
          {{{"satisfies", J(R"({"concept_id":"pii_detection"})")}}, "invalid type: map, expected a sequence"},
          {{{"satisfies", J(R"([["pii_detection"]])")}}, "<ok>"},
          {{{"satisfies", J(R"([[]])")}},
           "invalid length 0, expected struct ControlCatalogV1__RequirementClassUnchecked with 1 element"},
          {{{"satisfies", J(R"([{"concept_id":"1x"}])")}}, "concept_id violates character_class identifier"},
          {{{"satisfies", J(R"([{"concept_id":"pii_detection"},{"concept_id":"phi_detection"}])")}},
           "satisfies must be sorted"},
          {{{"satisfies", J(R"([{"concept_id":"pii_detection"},{"concept_id":"pii_detection"}])")}},
           "satisfies must be unique"},
          {{{"satisfies", numbered("satisfies", "concept_id", 64)}}, "<ok>"},
          {{{"satisfies", numbered("satisfies", "concept_id", 65)}}, "satisfies violates max_items"},
          // The reference lists: count, then order, then uniqueness, by entry_id alone.
          {{{"required_telemetry", array_of({reference("telemetry", "b"), reference("metrics", "b")})}},
           "required_telemetry must be unique"},
          {{{"required_telemetry", array_of({reference("zz", "a"), reference("aa", "b")})}}, "<ok>"},
          {{{"required_telemetry", array_of({reference("aa", "b"), reference("zz", "a")})}},
           "required_telemetry must be sorted"},
          {{{"required_telemetry", numbered("required_telemetry", "entry_id", 256)}}, "<ok>"},
          {{{"required_telemetry", numbered("required_telemetry", "entry_id", 257)}},
           "required_telemetry violates max_items"},
          {{{"required_secret_reference_classes", numbered("required_telemetry", "entry_id", 64)}}, "<ok>"},
          {{{"required_secret_reference_classes", numbered("required_telemetry", "entry_id", 65)}},
           "required_secret_reference_classes violates max_items"},
          {{{"required_integrations", numbered("required_telemetry", "entry_id", 64)}}, "<ok>"},
          {{{"required_integrations", numbered("required_telemetry", "entry_id", 65)}},
           "required_integrations violates max_items"},
          {{{"required_dependencies", numbered("required_telemetry", "entry_id", 256)}}, "<ok>"},
          {{{"required_dependencies", numbered("required_telemetry", "entry_id", 257)}},
           "required_dependencies violates max_items"},
          {{{"capability_prerequisites", numbered("required_telemetry", "entry_id", 256)}}, "<ok>"},
          {{{"capability_prerequisites", numbered("required_telemetry", "entry_id", 257)}},
           "capability_prerequisites violates max_items"},
          {{{"required_dependencies", array_of({reference("a", "b"), reference("a", "a")})}},
           "required_dependencies must be sorted"},
          {{{"capability_prerequisites", array_of({reference("a", "b"), reference("a", "b")})}},
           "capability_prerequisites must be unique"},
          {{{"required_secret_reference_classes", array_of({reference("a", "b"), reference("a", "b")})}},
           "required_secret_reference_classes must be unique"},
          {{{"required_integrations", array_of({reference("a", "b"), reference("a", "a")})}},
           "required_integrations must be sorted"},
          {{{"required_telemetry", kNone},
            {"required_secret_reference_classes", kNone},
            {"required_integrations", kNone},
            {"required_dependencies", kNone},
            {"capability_prerequisites", kNone},
            {"parameters", kNone}},
           "<ok>"},
          {{{"parameters", numbered("parameters", "parameter_id", 256)}}, "<ok>"},
          {{{"parameters", numbered("parameters", "parameter_id", 257)}}, "parameters violates max_items"},
          {{{"parameters.0.parameter_id", text("z")}}, "parameters must be sorted"},
          {{{"parameters.1.parameter_id", text("enabled")}}, "parameters must be unique"},
          // An unsorted list is "must be sorted" even with a duplicate in it.
          {{{"satisfies", J(R"([{"concept_id":"b"},{"concept_id":"a"},{"concept_id":"b"}])")}},
           "satisfies must be sorted"},
      });
}

// Covers refusals that arise while members are read: missing and unknown members, wrong JSON
// types, unknown words, and errors from the nested parts, which arrive without the name of the
// member they stand in.
TEST(ControlCatalogV1Control, Reading) {
  // With `parameters` and `cost_class` both removed, the one declared first is named, whatever the
  // order of the edits. `{"heavy":{}}` is refused here, although an availability's `wiring_state`
  // takes an empty map as unit. `implementation_version` is a decimal number held in a string:
  // 18446744073709551615, the largest 64-bit value, reads, while one more or a leading zero does
  // not. In the array form of `evidence_family` the first element fills `catalog_id`, so a map
  // there is "expected a string".
  expect_edit_cases<ControlCatalogV1_Control>(
      "ControlCatalogV1__Control",
      {
          {{{"adversarial_robustness", removed}}, "missing field `adversarial_robustness`"},
          {{{"standard_charter_eligible", removed}}, "missing field `standard_charter_eligible`"},
          {{{"parameters", removed}, {"cost_class", removed}}, "missing field `cost_class`"},
          {{{"cost_class", J("null")}}, "invalid type: null, expected string or map"},
          {{{"cost_class", J(R"({"heavy":null})")}}, "<ok>"},
          {{{"cost_class", J(R"({"heavy":{}})")}}, "invalid type: map, expected unit"},
          {{{"cost_class", J(R"({"heavy":1})")}}, "invalid type: number, expected unit"},
          {{{"cost_class", text("medium")}},
           "unknown variant `medium`, expected one of `trivial`, `bounded`, `heavy`, `external`"},
          {{{"backend_requirement", text("cloud")}},
           "unknown variant `cloud`, expected one of `none`, `bundled_model`, `external_service`, `not_shipped`"},
          {{{"adversarial_robustness", text("strong")}},
           "unknown variant `strong`, expected one of `none`, `heuristic`, `model_based`"},
          {{{"lifecycle", text("retired")}}, "<ok>"},
          {{{"category_id", text("safety")}},
           "unknown variant `safety`, expected one of `prompt_attack`, `privacy`, `lexical_policy`, "
           "`policy_conformity`, `grounding`, `content_safety`"},
          {{{"standard_charter_eligible", text("true")}}, R"(invalid type: string "true", expected a boolean)"},
          {{{"title", J("null")}}, "invalid type: null, expected a string"},
          {{{"implementation_version", J("1")}}, "invalid type: number, expected a string"},
          {{{"implementation_version", text("01")}}, R"(value "01" is not a canonical decimal u64 string)"},
          {{{"implementation_version", text("18446744073709551615")}}, "<ok>"},
          {{{"implementation_version", text("18446744073709551616")}},
           R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
          // Each part reports its own message, unchanged.
          {{{"evidence_family", J(R"([{"catalog_id":"evidence-families"}])")}}, "invalid type: map, expected a string"},
          {{{"evidence_family.catalog_sha256", text("sha256:x")}},
           R"(value "sha256:x" is not a 64-char lowercase-hex SHA-256 digest)"},
          {{{"required_telemetry", J("{}")}}, "invalid type: map, expected a sequence"},
          {{{"availability.wiring_state", text("stub")}}, R"(value "stub" must equal pinned literal "wired")"},
          {{{"execution.stage", J("3")}}, "invalid type: number, expected variant identifier"},
          {{{"execution", J("5")}},
           "invalid type: number, expected internally tagged enum ControlCatalogV1__Execution"},
          {{{"parameters", J("5")}}, "invalid type: number, expected a sequence"},
          {{{"parameters.0.value_kind", J("5")}}, "invalid type: number, expected variant identifier"},
          {{{"parameters.0.title", text("")}}, "title violates min_length"},
          {{{"data_restrictions.allowed_data_classes", J(R"(["b","a"])")}}, "allowed_data_classes must be sorted"},
          {{{"documentation.display_order", J("-1")}}, "invalid number"},
          {{{"documentation.test_fixture_id", text("/x")}}, "test_fixture_id violates character_class reference"},
          {{{"note", J("1")}},
           "unknown field `note`, expected one of `control_id`, `category_id`, `title`, `description`, `lifecycle`, "
           "`satisfies`, `adversarial_robustness`, `availability`, `backend_requirement`, `execution`, "
           "`implementation_version`, `runtime_compatibility`, `cost_class`, `parameters`, `required_telemetry`, "
           "`required_secret_reference_classes`, `required_integrations`, `required_dependencies`, "
           "`capability_prerequisites`, `evidence_family`, `data_restrictions`, `standard_charter_eligible`, "
           "`documentation`"},
      });
  // A null and a bare number are refused before any member is looked at, so the message names the
  // unchecked struct instead of a field.
  expect_whole_value_refusals<ControlCatalogV1_Control>("ControlCatalogV1__Control",
                                                        "struct ControlCatalogV1__ControlUnchecked", {"null", "7"});
}

// The fixture stands in declared order and is written back as itself; a control given in array form,
// with words as one-member objects, writes the same plain form.
TEST(ControlCatalogV1Control, WrittenForm) {
  // Settles the plain case first: the object form must come back as the fixture. The comparison
  // below relies on the same fixture text.
  expect_written_as_fixture<ControlCatalogV1_Control>("ControlCatalogV1__Control");
  // The edits change only the shape of three members and not their meaning, so the fixture has to
  // hold "trivial", "active" and a real, wired availability; with other values there the final
  // comparison would fail.
  const json::Value words = edited(control_fixture(), {{"cost_class", J(R"({"trivial":null})")},
                                                       {"lifecycle", J(R"({"active":null})")},
                                                       {"availability", J(R"(["real","wired"])")}});
  // Dropping the names turns the whole control into an array as well, so one read meets the array
  // form on two levels, the control and its availability, together with the one-member words.
  auto from_words = ControlCatalogV1_Control::read_from_value(values_of(words));
  // Ends the test on a refusal, because the next line uses the value and there would be none.
  ASSERT_TRUE(from_words) << from_words.error();
  // Compares compact text, so member order and the spelling of each value count, not just equal
  // content. The catalog's digest is taken over this written form, and a difference here would
  // change it.
  EXPECT_EQ(text_of(ControlCatalogV1_Control::to_value(*from_words)), json::write_compact(control_fixture()));
}

}  // namespace
}  // namespace varnel::schemas::test
