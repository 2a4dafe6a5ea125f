// A control's availability: the tag found first wherever it stands, the members held back for the
// variant, "wired" for the real fidelity only, and one written shape whatever shape was read.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/control_catalog/availability.h"
#include "schemas/json_literal.h"
#include "schemas/record_forms.h"

namespace varnel::schemas::test {
namespace {

// Checks how a control's availability is read from JSON and written back. Both tests are tables of
// JSON text beside the expected text, walked by a single loop, with no state kept between rows.
// The reading table compares either "<ok>" or the exact error message, so the wording and the
// order of the checks are both pinned. The writing table goes through `written`, which reads the
// text, converts the result back and gives its text form, or the read's error if there is no value
// to convert.
std::string written(const std::string& json) {
  auto a = ControlCatalogV1_Availability::read_from_value(J(json));
  return a ? text_of(ControlCatalogV1_Availability::to_value(*a)) : a.error();
}

TEST(ControlCatalogV1Availability, Reading) {
  // The message tail for any fidelity but "real". It leaves out "wired", which only "real"
  // accepts; a wrong word under "real" gives the pinned literal message instead.
  const std::string kWiring = "one of `built_not_wired`, `stub`, `retired`";
  // The array form counts its elements after the tag: `["real"]` is "length 0" and
  // `["real","wired",3]` is "length 2". A number in `wiring_state` is reported as "integer `1`",
  // but a number as the tag only as "number". An empty map may stand for the unit of a word here,
  // so `{"stub":{}}` reads, while `{"stub":{"a":null}}` does not.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"fidelity":"real","wiring_state":"wired"})", "<ok>"},
      {R"({"fidelity":"real","wiring_state":"stub"})", R"(value "stub" must equal pinned literal "wired")"},
      {R"({"fidelity":"real","wiring_state":"Wired"})", R"(value "Wired" must equal pinned literal "wired")"},
      {R"({"fidelity":"real","wiring_state":{"wired":null}})", "invalid type: map, expected a string"},
      {R"({"fidelity":"real","wiring_state":1})", "invalid type: integer `1`, expected a string"},
      {R"({"fidelity":"reference","wiring_state":"wired"})", "unknown variant `wired`, expected " + kWiring},
      {R"({"fidelity":"pending","wiring_state":{"stub":null}})", "<ok>"},
      {R"({"fidelity":"pending","wiring_state":{"stub":{}}})", "<ok>"},
      {R"({"fidelity":"pending","wiring_state":{"stub":1}})", "invalid type: integer `1`, expected unit"},
      {R"({"fidelity":"pending","wiring_state":{"stub":{"a":null}}})", "invalid type: map, expected unit"},
      {R"({"fidelity":"pending","wiring_state":{}})", "invalid value: map, expected map with a single key"},
      {R"({"fidelity":"pending","wiring_state":{"stub":null,"retired":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"fidelity":"pending","wiring_state":{"wired":1}})", "unknown variant `wired`, expected " + kWiring},
      {R"({"fidelity":"pending","wiring_state":1})", "invalid type: integer `1`, expected string or map"},
      {R"({"fidelity":"unsupported","wiring_state":null})", "invalid type: null, expected string or map"},
      {R"({"fidelity":"real"})", "missing field `wiring_state`"},
      {R"({"wiring_state":"wired"})", "missing field `fidelity`"},
      {R"({"fidelity":"real","wiring_state":"wired","note":"x"})", "unknown field `note`, expected `wiring_state`"},
      // Members are judged in document order once the tag is known.
      {R"({"note":"x","fidelity":"real","wiring_state":"stub"})", "unknown field `note`, expected `wiring_state`"},
      {R"({"wiring_state":"stub","fidelity":"real","note":"x"})", R"(value "stub" must equal pinned literal "wired")"},
      // The tag is judged first, wherever it stands.
      {R"({"note":"x","wiring_state":1,"fidelity":"realistic"})",
       "unknown variant `realistic`, expected one of `real`, `reference`, `pending`, `unsupported`"},
      {R"({"fidelity":1,"wiring_state":"wired"})", "invalid type: number, expected variant identifier"},
      {R"({"fidelity":"Real","wiring_state":"wired"})",
       "unknown variant `Real`, expected one of `real`, `reference`, `pending`, `unsupported`"},
      {R"("real")", R"(invalid type: string "real", expected internally tagged enum ControlCatalogV1__Availability)"},
      {"null", "invalid type: null, expected internally tagged enum ControlCatalogV1__Availability"},
      {"[]", "missing field `fidelity`"},
      {R"(["real"])", "invalid length 0, expected struct variant ControlCatalogV1__Availability::Real with 1 element"},
      {R"(["pending"])",
       "invalid length 0, expected struct variant ControlCatalogV1__Availability::Pending with 1 element"},
      {R"(["real","wired",3])", "invalid length 2, expected 1 element in sequence"},
      {R"([1,"wired"])", "invalid type: number, expected variant identifier"},
  };
  // The row's JSON is attached to the failure, as the loop goes on after a failed row and the
  // message alone would not tell which one it was.
  for (const auto& [json, expected] : cases) EXPECT_EQ(read<ControlCatalogV1_Availability>(json), expected) << json;
}

// Every accepted shape writes back as {fidelity, wiring_state}, the words plain.
TEST(ControlCatalogV1Availability, WrittenForm) {
  // The inputs vary member order, array form and words as one-member objects; `fidelity` comes
  // first in each expected text.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"fidelity":"real","wiring_state":"wired"})", R"({"fidelity":"real","wiring_state":"wired"})"},
      {R"({"wiring_state":"wired","fidelity":"real"})", R"({"fidelity":"real","wiring_state":"wired"})"},
      {R"(["unsupported","retired"])", R"({"fidelity":"unsupported","wiring_state":"retired"})"},
      {R"({"wiring_state":{"stub":{}},"fidelity":"pending"})", R"({"fidelity":"pending","wiring_state":"stub"})"},
      {R"(["reference",{"built_not_wired":null}])", R"({"fidelity":"reference","wiring_state":"built_not_wired"})"},
  };
  for (const auto& [json, expected] : cases) {
    // A refused input shows up here as its error message in place of the written text.
    EXPECT_EQ(written(json), expected) << json;
    // The round trip starts from the expected text, not from the input, because an input such as
    // `["unsupported","retired"]` is not written back in its own shape.
    expect_round_trip<ControlCatalogV1_Availability>(J(expected));
  }
}

}  // namespace
}  // namespace varnel::schemas::test
