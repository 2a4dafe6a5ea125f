// The required model role: digests and the manifest version are refused while read, the role by the
// conversion.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "platform/json/writer.h"
#include "schemas/execution/required_model_role.h"
#include "schemas/json_literal.h"
#include "schemas/record_fixtures.h"

namespace varnel::schemas::test {
namespace {

// The rows follow the checks in the order they run: length before character class for the role,
// and a full check of each digest and of the version while the members are read.
TEST(RequiredModelRole, ReadingAndChecks) {
  // The first row checks that the fixture itself reads. Most other rows replace one member of it,
  // so that a failure can come only from the member that was changed.
  const json::Value role = record_fixture("ControlCatalogV1__RequiredModelRole");
  // The text becomes a JSON string value directly, so it needs no quotes or escapes, unlike the
  // arguments of J().
  const auto model_role = [&](const std::string& text) {
    return edited(role, {{"model_role", json::Value::string(text)}});
  };
  // Accepted versions run from 0 to 18446744073709551615, the largest value of 64 bits; one more
  // is refused. Each number has one spelling, so `01`, `+1` and ` 1` fail although a lenient
  // parser would take them.
  const auto version = [&](const std::string& text) {
    return edited(role, {{"minimum_model_manifest_version", json::Value::string(text)}});
  };
  std::string two_byte_100;
  // Each round adds one character of two bytes in UTF-8. The result has 100 characters but 200
  // bytes, so it stays under the limit of 128 only if characters are counted; a byte count would
  // report max_length instead of the character class.
  for (int i = 0; i < 100; ++i) two_byte_100 += "\xC3\xA9";
  // The right length, so only the upper case can be the reason for the refusal. The row with 65
  // times `a` turns this round: right letters, wrong length.
  const std::string upper(64, 'A');
  const std::pair<json::Value, std::string> cases[] = {
      {role, "<ok>"},
      {model_role(std::string(128, 'r')), "<ok>"},
      {model_role(std::string(129, 'r')), "model_role violates max_length"},
      // Characters are counted, and the lengths are checked before the class.
      {model_role(two_byte_100), "model_role violates character_class identifier"},
      {model_role(""), "model_role violates min_length"},
      {model_role("a"), "<ok>"},
      {model_role("a1-.:_B"), "<ok>"},
      {model_role("1a"), "model_role violates character_class identifier"},
      {model_role("_a"), "model_role violates character_class identifier"},
      {model_role("a b"), "model_role violates character_class identifier"},
      {version("0"), "<ok>"},
      {version("18446744073709551615"), "<ok>"},
      {version("18446744073709551616"), R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
      {version("01"), R"(value "01" is not a canonical decimal u64 string)"},
      {version("+1"), R"(value "+1" is not a canonical decimal u64 string)"},
      {version("1.0"), R"(value "1.0" is not a canonical decimal u64 string)"},
      {version(" 1"), R"(value " 1" is not a canonical decimal u64 string)"},
      {version(""), R"(value "" is not a canonical decimal u64 string)"},
      {edited(role, {{"minimum_model_manifest_version", J("1")}}), "invalid type: integer `1`, expected a string"},
      {edited(role, {{"model_catalog_sha256", json::Value::string(upper)}}),
       "value \"" + upper + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {edited(role, {{"minimum_model_io_contract_sha256", json::Value::string(std::string(65, 'a'))}}),
       "value \"" + std::string(65, 'a') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {edited(role, {{"model_role", J("7")}}), "invalid type: integer `7`, expected a string"},
      {J("{}"), "missing field `model_catalog_sha256`"},
      {J(R"(["a","b","c"])"), R"(value "a" is not a 64-char lowercase-hex SHA-256 digest)"},
      {J("null"), "invalid type: null, expected struct ControlCatalogV1__RequiredModelRoleUnchecked"},
  };
  // The cases hold values rather than text, so each is written out as JSON to identify the row
  // that failed.
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(message_of(ControlCatalogV1_RequiredModelRole::read_from_value(value, Source::Held)), expected)
        << json::write_compact(value);
  }
}

// The first two checks hold the same two faults in opposite orders and expect different messages:
// whichever member comes first in the document is reported.
TEST(RequiredModelRole, OrderOfFailuresAndArrayForm) {
  const json::Value role = record_fixture("ControlCatalogV1__RequiredModelRole");
  // This local `read` hides the helper of the same name and, unlike it, reads the value as a held
  // member.
  const auto read = [](const std::string& json) {
    return message_of(ControlCatalogV1_RequiredModelRole::read_from_value(J(json), Source::Held));
  };
  const std::string hex = std::string(64, 'b');
  EXPECT_EQ(read(R"({"model_catalog_sha256":"x","extra":1})"),
            R"(value "x" is not a 64-char lowercase-hex SHA-256 digest)");
  EXPECT_EQ(read(R"({"extra":1,"model_catalog_sha256":"x"})"),
            "unknown field `extra`, expected one of `model_catalog_sha256`, `model_role`, "
            "`minimum_model_io_contract_sha256`, `minimum_model_manifest_version`");
  // The elements given are all valid, so that the read gets as far as the count. In the table
  // above, ["a","b","c"] is also too short but fails on its first digest.
  EXPECT_EQ(read(R"([")" + hex + R"(","role",")" + hex + R"("])"),
            "invalid length 3, expected struct ControlCatalogV1__RequiredModelRoleUnchecked with 4 elements");
  EXPECT_EQ(read(R"([")" + hex + R"(","role",")" + hex + R"(","1",5])"),
            "invalid length 5, expected 4 elements in sequence");
  // The version stays text when written.
  auto read_role = ControlCatalogV1_RequiredModelRole::read_from_value(role);
  // Stops before the dereference below if the fixture did not read.
  ASSERT_TRUE(read_role);
  EXPECT_EQ(
      ControlCatalogV1_RequiredModelRole::to_value(*read_role)->find("minimum_model_manifest_version")->as_string(),
      "1");
}

}  // namespace
}  // namespace varnel::schemas::test
