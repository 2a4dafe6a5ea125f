// Typed policy values: the union's tag and forms, each kind's body with its reading and checks, and the
// written form. Values are read as a parameter definition's reader reaches them: from held members.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/json_literal.h"
#include "schemas/parameters/policy_value_v2.h"
#include "schemas/record_forms.h"
#include "schemas/shared_texts.h"

namespace varnel::schemas::test {
namespace {

// The wording that follows "expected " when a duration's unit is unknown, with the units in the
// reader's order.
const std::string kUnits = "one of `samples`, `seconds`, `minutes`, `hours`, `days`";

// Covers how a value's kind is found and how the object and array forms lead to its body. The
// bodies themselves are tested further down.
TEST(PolicyValueV2, TagAndForms) {
  // The tag may be a name or a position in the list of kinds: 3 selects `enum_value` and 4 selects
  // `string`. With eight kinds, 8 is out of range, whereas -1 and 3.0 are refused as the wrong
  // type. Names must match exactly, including case and spaces. The body's member name depends on
  // the kind, and for `enum_value` it is `enum_value` itself, not `enum_value_value`. Lengths in
  // the array form leave out the tag, so a lone tag has length 0 and one element too many gives 2.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"kind":"string","string_value":{"value":"x"}})", "<ok>"},
      {R"({"string_value":{"value":"x"},"kind":4})", "<ok>"},  // the position of "string"
      {R"(["string",{"value":"x"}])", "<ok>"},
      {R"(["string",["x"]])", "<ok>"},
      {R"([3,{"value":"block"}])", "<ok>"},
      {R"({"kind":8,"string_value":{"value":"x"}})", "invalid value: integer `8`, expected variant index 0 <= i < 8"},
      {R"({"kind":-1,"string_value":{"value":"x"}})", "invalid type: integer `-1`, expected variant identifier"},
      {R"({"kind":3.0,"enum_value":{"value":"x"}})", "invalid type: floating point `3.0`, expected variant identifier"},
      {R"({"kind":null,"string_value":{"value":"x"}})", "invalid type: null, expected variant identifier"},
      {R"({"kind":"text","string_value":{"value":"x"}})", "unknown variant `text`, expected " + kValueKinds},
      {R"({"kind":"String","string_value":{"value":"x"}})", "unknown variant `String`, expected " + kValueKinds},
      {R"({"kind":" string","string_value":{"value":"x"}})", "unknown variant ` string`, expected " + kValueKinds},
      // The tag is matched in a first pass, wherever it stands, before the body is read.
      {R"({"string_value":{"value":""},"kind":"nope"})", "unknown variant `nope`, expected " + kValueKinds},
      {R"({"string_value":{"value":"x"}})", "missing field `kind`"},
      {R"({"kind":"string"})", "missing field `string_value`"},
      {R"({"kind":"string","integer_value":{"value":1}})", "unknown field `integer_value`, expected `string_value`"},
      {R"({"kind":"enum_value","enum_value_value":{"value":"x"}})",
       "unknown field `enum_value_value`, expected `enum_value`"},
      // An undeclared member before the body is reported instead of the body's failure; after it, only
      // when the body passes.
      {R"({"kind":"string","extra":1,"string_value":{"value":""}})", "unknown field `extra`, expected `string_value`"},
      {R"({"kind":"string","string_value":{"value":""},"extra":1})", "value violates min_length"},
      {R"(["string"])", "invalid length 0, expected struct variant PolicyValueV2::String with 1 element"},
      {R"(["fixed_decimal"])", "invalid length 0, expected struct variant PolicyValueV2::FixedDecimal with 1 element"},
      {R"(["string",{"value":"x"},1])", "invalid length 2, expected 1 element in sequence"},
      {"[]", "missing field `kind`"},
      {R"("string")", R"(invalid type: string "string", expected internally tagged enum PolicyValueV2)"},
      {"true", "invalid type: boolean `true`, expected internally tagged enum PolicyValueV2"},
      {"null", "invalid type: null, expected internally tagged enum PolicyValueV2"},
  };
  // These reads use the held source, whose messages name the number they met, as in "integer `8`".
  for (const auto& [json, expected] : cases) EXPECT_EQ(read_held<PolicyValueV2>(json), expected) << json;
  // Without Source::Held the same kind of failure says only "number", so the source given to the
  // reader changes the message text.
  EXPECT_EQ(message_of(PolicyValueV2::read_from_value(J("5"))),
            "invalid type: number, expected internally tagged enum PolicyValueV2");
}

// One body per row, read through the union (so surplus elements are counted "in sequence").
TEST(PolicyValueV2, BodiesReadAndCheck) {
  // Wraps a body in the object form with the tag first. `body` is raw JSON, so a row can pass an
  // object, an array or a bare scalar. The member name is given separately because it cannot
  // always be formed by adding "_value" to the kind.
  const auto value = [](const std::string& kind, const std::string& member, const std::string& body) {
    return read_held<PolicyValueV2>(R"({"kind":")" + kind + R"(",")" + member + R"(":)" + body + "}");
  };
  // Lengths at or just past a limit: 128 and 129 for an enum value, 4096 for a string and 1025 for
  // a path.
  const std::string s129(129, 'a'), s128(128, 'a'), s4096(4096, 'a'), s1025(1025, 'a');
  std::string two_byte_4096, two_byte_4097;
  // 4096 two-byte characters take 8192 bytes and still pass as a string value, so its limit counts
  // characters. One more character is refused.
  for (int i = 0; i < 4096; ++i) two_byte_4096 += "\xC3\xA9";
  two_byte_4097 = two_byte_4096 + "\xC3\xA9";
  std::string items256, items257;
  // The condition on `i` puts a comma before each item but the first. The items are identical, so
  // the passing row also shows that an array value may contain duplicates.
  for (int i = 0; i < 256; ++i) items256 += std::string(i ? "," : "") + "\"x\"";
  // The extra item is an empty string as well as the 257th. The expected message is the one about
  // `max_items`, so the count decides the outcome here, not the content of the last item.
  items257 = items256 + ",\"\"";
  // An integer must first fit i64, then the 32-bit range: 2147483648 violates the maximum,
  // 9223372036854775808 is an invalid i64, and one below the i64 minimum arrives as a floating
  // point number. A fixed decimal is a string with a point and at most nine decimals, within plus
  // or minus 1000000000, both ends included. A duration counts from 1. A path is split at "/": an
  // empty, "." or ".." segment is refused, while ".b" and "..." are ordinary names.
  const struct {
    std::string kind, member, body, expected;
  } cases[] = {
      {"boolean", "boolean_value", R"({"value":false})", "<ok>"},
      {"boolean", "boolean_value", R"({"value":"true"})", R"(invalid type: string "true", expected a boolean)"},
      {"boolean", "boolean_value", R"({"value":1})", "invalid type: integer `1`, expected a boolean"},
      {"boolean", "boolean_value", R"([true,false])", "invalid length 2, expected 1 element in sequence"},
      {"boolean", "boolean_value", "[]",
       "invalid length 0, expected struct PolicyValueV2__BooleanValue with 1 element"},
      {"boolean", "boolean_value", "true", "invalid type: boolean `true`, expected struct PolicyValueV2__BooleanValue"},
      {"integer", "integer_value", R"({"value":2147483647})", "<ok>"},
      {"integer", "integer_value", R"({"value":-2147483648})", "<ok>"},
      {"integer", "integer_value", "[5]", "<ok>"},
      {"integer", "integer_value", R"({"value":2147483648})", "value violates maximum"},
      {"integer", "integer_value", R"({"value":-2147483649})", "value violates minimum"},
      {"integer", "integer_value", R"({"value":9223372036854775807})", "value violates maximum"},
      {"integer", "integer_value", R"({"value":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"integer", "integer_value", R"({"value":-9223372036854775809})",
       "invalid type: floating point `-9223372036854776000.0`, expected i64"},
      {"integer", "integer_value", R"({"value":"5"})", R"(invalid type: string "5", expected i64)"},
      {"integer", "integer_value", R"({"value":1.5})", "invalid type: floating point `1.5`, expected i64"},
      {"integer", "integer_value", R"({"value":1e3})", "invalid type: floating point `1000.0`, expected i64"},
      {"integer", "integer_value", R"({"value":null})", "invalid type: null, expected i64"},
      {"integer", "integer_value", R"({"value":1,"unit":"days"})", "unknown field `unit`, expected `value`"},
      {"integer", "integer_value", "[]",
       "invalid length 0, expected struct PolicyValueV2__IntegerValueUnchecked with 1 element"},
      {"integer", "integer_value", "[5,6]", "invalid length 2, expected 1 element in sequence"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"0.5"})", "<ok>"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"-0.0"})", "<ok>"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"1000000000.000000000"})", "<ok>"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"1"})", "value: fixed decimal requires decimal point"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":".5"})", "value: fixed decimal contains invalid characters"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"01.5"})", "value: fixed decimal has a leading zero"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"1.0000000000"})", "value: fixed decimal exceeds scale"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"1000000000.000000001"})",
       "value: fixed decimal exceeds maximum"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":"-1000000000.000000001"})",
       "value: fixed decimal is below minimum"},
      {"fixed_decimal", "fixed_decimal_value", R"({"value":0.5})",
       "invalid type: floating point `0.5`, expected a string"},
      {"enum_value", "enum_value", R"({"value":"block"})", "<ok>"},
      {"enum_value", "enum_value", R"({"value":"A-1.b:c_d"})", "<ok>"},
      {"enum_value", "enum_value", R"({"value":"9lives"})", "value violates character_class identifier"},
      {"enum_value", "enum_value", R"({"value":""})", "value violates min_length"},
      {"enum_value", "enum_value", R"({"value":")" + s128 + "\"}", "<ok>"},
      {"enum_value", "enum_value", R"({"value":")" + s129 + "\"}", "value violates max_length"},
      {"string", "string_value", R"({"value":")" + s4096 + "\"}", "<ok>"},
      {"string", "string_value", R"({"value":")" + two_byte_4096 + "\"}", "<ok>"},
      {"string", "string_value", R"({"value":")" + two_byte_4097 + "\"}", "value violates max_length"},
      {"string", "string_value", R"({"value":""})", "value violates min_length"},
      {"array", "array_value", R"({"values":[]})", "<ok>"},
      {"array", "array_value", R"({"values":[)" + items256 + "]}", "<ok>"},
      {"array", "array_value", R"({"values":[)" + items257 + "]}", "values violates max_items"},
      {"array", "array_value", R"({"values":[1]})", "invalid type: integer `1`, expected a string"},
      {"array", "array_value", R"({"values":"x"})", R"(invalid type: string "x", expected a sequence)"},
      {"duration", "duration_value", R"({"count":30,"unit":"seconds"})", "<ok>"},
      {"duration", "duration_value", R"([30,"seconds"])", "<ok>"},
      {"duration", "duration_value", R"({"count":2147483647,"unit":"days"})", "<ok>"},
      {"duration", "duration_value", R"({"count":1,"unit":{"hours":null}})", "<ok>"},
      {"duration", "duration_value", R"({"count":1,"unit":{"hours":{}}})", "<ok>"},
      {"duration", "duration_value", R"({"count":0,"unit":"seconds"})", "count violates minimum"},
      {"duration", "duration_value", R"({"count":2147483648,"unit":"seconds"})", "count violates maximum"},
      {"duration", "duration_value", R"({"count":1,"unit":"weeks"})", "unknown variant `weeks`, expected " + kUnits},
      {"duration", "duration_value", R"({"count":1,"unit":{}})", "invalid value: map, expected map with a single key"},
      {"duration", "duration_value", R"({"count":1,"unit":{"hours":1}})", "invalid type: integer `1`, expected unit"},
      {"duration", "duration_value", R"({"count":1,"unit":null})", "invalid type: null, expected string or map"},
      {"duration", "duration_value", R"({"count":1})", "missing field `unit`"},
      {"duration", "duration_value", "{}", "missing field `count`"},
      {"duration", "duration_value", "[30]",
       "invalid length 1, expected struct PolicyValueV2__DurationValueUnchecked with 2 elements"},
      {"duration", "duration_value", R"([30,"seconds",1])", "invalid length 3, expected 2 elements in sequence"},
      {"path", "path_value", R"({"value":"policies/main.toml","content_sha256":")" + kHex + "\"}", "<ok>"},
      {"path", "path_value", R"({"value":"a/.b","content_sha256":")" + kHex + "\"}", "<ok>"},
      {"path", "path_value", R"({"value":"a/...","content_sha256":")" + kHex + "\"}", "<ok>"},
      {"path", "path_value", R"({"value":"/a","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":"a//b","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":"a/../b","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":"./a","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":"a/","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":"a b","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":"a\\b","content_sha256":")" + kHex + "\"}",
       "value violates character_class archive_relative_path"},
      {"path", "path_value", R"({"value":")" + s1025 + R"(","content_sha256":")" + kHex + "\"}",
       "value violates max_length"},
      {"path", "path_value", R"({"value":"","content_sha256":")" + kHex + "\"}", "value violates min_length"},
      // The digest is refused while it is read, before the path is checked.
      {"path", "path_value", R"({"value":"/a","content_sha256":")" + std::string(63, 'a') + "\"}",
       "value \"" + std::string(63, 'a') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {"path", "path_value", R"({"value":"/a","content_sha256":")" + std::string(64, 'A') + "\"}",
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
  };
  // Bodies run to thousands of characters, so the failure text shows the kind and only the first
  // 80 of them.
  for (const auto& c : cases)
    EXPECT_EQ(value(c.kind, c.member, c.body), c.expected) << c.kind << " " << c.body.substr(0, 80);
}

// Written: "kind" first, then the body; every text as read (a fixed decimal keeps its digits). Every
// kind makes the round trip through both forms.
TEST(PolicyValueV2, EveryKindRoundTripsAndKeepsWhatWasRead) {
  // The texts are already in the written form, compact and with the tag first, so the output can
  // be compared with the input character by character. "0.700000" would lose its trailing zeros if
  // the value passed through a number. The integer must stay second, because the last check of
  // this test refers to it by index.
  const std::string texts[] = {
      R"({"kind":"boolean","boolean_value":{"value":true}})",
      R"({"kind":"integer","integer_value":{"value":1}})",
      R"({"kind":"fixed_decimal","fixed_decimal_value":{"value":"0.700000"}})",
      R"({"kind":"enum_value","enum_value":{"value":"block"}})",
      R"({"kind":"string","string_value":{"value":"safe_harbor"}})",
      R"({"kind":"array","array_value":{"values":[]}})",
      R"({"kind":"duration","duration_value":{"count":2147483647,"unit":"days"}})",
      R"({"kind":"path","path_value":{"value":"a/b","content_sha256":")" + kHex + R"("}})",
  };
  for (const std::string& text : texts) {
    auto value = PolicyValueV2::read_from_value(J(text), Source::Held);
    // The value is dereferenced next, so a failed read ends the test here and shows the reader's
    // message.
    ASSERT_TRUE(value) << value.error();
    // Comparing the text, not just the value, also catches a change in member order or in the
    // spelling of a number.
    EXPECT_EQ(text_of(PolicyValueV2::to_value(*value)), text);
    // The same held source is passed on, so this check reads the value in the same way as the read
    // above.
    expect_round_trip<PolicyValueV2>(J(text), Source::Held);
  }
  // The array form and the index tag read to the same value, written in the object form.
  auto from_array = PolicyValueV2::read_from_value(J(R"([1,[1]])"), Source::Held);
  // In `[1,[1]]` the first 1 is the tag, the position of `integer`, and the inner 1 is the value
  // in a body that is itself in array form.
  ASSERT_TRUE(from_array);
  // Writing does not remember how a value was read: the index becomes the name "integer" and both
  // arrays become objects, which gives the same text as the second entry.
  EXPECT_EQ(text_of(PolicyValueV2::to_value(*from_array)), texts[1]);
}

}  // namespace
}  // namespace varnel::schemas::test
