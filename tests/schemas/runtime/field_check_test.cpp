/*
 * Checks the readers that turn one JSON value into a text of a required format: digests, u64
 * strings, timestamps, base64 and pinned literals. Most cases are rows of JSON text and expected
 * message, run through a shared helper that also confirms an accepted text comes back unchanged.
 * The optional readers are called directly, since their result holds an optional and does not fit
 * that helper. The exact wording of each message is part of what is tested.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schemas/json_literal.h"
#include "schemas/runtime/field_check.h"

namespace varnel::schemas::test {
namespace {

using Reader = std::function<Read<std::string>(json::Value)>;

// `json` is JSON source, so a text case carries its own quotes and escapes.
struct FormatCase {
  std::string json;
  std::string expected;  // "<ok>" or the message
};

// The reader is passed as a function so that readers with extra arguments, such as a length or a
// literal, can be wrapped in a lambda. A refused value has no text, so the second comparison runs
// only on success.
void expect_format(const Reader& read, const std::vector<FormatCase>& cases) {
  for (const FormatCase& c : cases) {
    Read<std::string> got = read(J(c.json));
    EXPECT_EQ(message_of(got), c.expected) << c.json;
    if (got) {
      EXPECT_EQ(json::Value::string(*got), J(c.json)) << "the text is kept unchanged: " << c.json;
    }
  }
}

const std::string kHex64 = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

TEST(FieldFormats, Sha256Hex) {
  // Only the first run of letters is uppercase, which shows that a partly lowercase digest is
  // still refused.
  const std::string upper = "0123456789ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef";
  expect_format(
      [](json::Value v) { return field_check::sha256_hex(std::move(v)); },
      {
          {'"' + kHex64 + '"', "<ok>"},
          {'"' + upper + '"', "value \"" + upper + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {'"' + kHex64.substr(1) + '"',
           "value \"" + kHex64.substr(1) + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {'"' + kHex64 + "0\"", "value \"" + kHex64 + "0\" is not a 64-char lowercase-hex SHA-256 digest"},
          {"\"sha256:" + kHex64 + '"', "value \"sha256:" + kHex64 + "\" is not a 64-char lowercase-hex SHA-256 digest"},
          {"5", "invalid type: number, expected a string"},
          {"null", "invalid type: null, expected a string"},
      });
  // There are two layers here: the read succeeds, and the optional inside it is empty.
  EXPECT_EQ(message_of(field_check::sha256_hex_opt(J("null"))), "<ok>");
  EXPECT_FALSE(field_check::sha256_hex_opt(J("null"))->has_value());
  // Only null means absent. An empty text is still judged as a digest and refused.
  EXPECT_EQ(message_of(field_check::sha256_hex_opt(J(R"("")"))),
            "value \"\" is not a 64-char lowercase-hex SHA-256 digest");
  EXPECT_EQ(message_of(field_check::sha256_hex_opt(J("[]"))), "invalid type: sequence, expected a string");
}

// The largest accepted value is 2^64 - 1. The next number also has 20 digits, so a length check
// alone could not tell the two apart. Canonical means one spelling per number, which is why "00",
// "01", "+1" and "-0" are refused.
TEST(FieldFormats, U64String) {
  const auto bad = [](const std::string& text) {
    return "value \"" + text + "\" is not a canonical decimal u64 string";
  };
  expect_format([](json::Value v) { return field_check::u64_string(std::move(v)); },
                {
                    {R"("0")", "<ok>"},
                    {R"("18446744073709551615")", "<ok>"},
                    {R"("18446744073709551616")", bad("18446744073709551616")},
                    {R"("99999999999999999999")", bad("99999999999999999999")},
                    {R"("100000000000000000000")", bad("100000000000000000000")},
                    {R"("00")", bad("00")},
                    {R"("01")", bad("01")},
                    {R"("+1")", bad("+1")},
                    {R"("-0")", bad("-0")},
                    {R"("1.0")", bad("1.0")},
                    {R"("")", bad("")},
                    {R"(" 1")", bad(" 1")},
                    {R"("1 ")", bad("1 ")},
                    {"5", "invalid type: number, expected a string"},
                });
  // With Source::Held the message names the number's kind and value, where the default source says
  // only "number".
  EXPECT_EQ(message_of(field_check::u64_string(J("5"), Source::Held)), "invalid type: integer `5`, expected a string");
}

TEST(FieldFormats, IsoMicrosTimestamps) {
  // The messages quote this pattern, so it must match the reader's own text character for
  // character.
  const std::string pattern = R"(^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{6}Z$)";
  const auto bad = [&](const std::string& text) {
    return "iso_micros value \"" + text + "\" does not match ADR-0004 regex " + pattern;
  };
  expect_format([](json::Value v) { return field_check::ts_iso_micros(std::move(v)); },
                {
                    {R"("2024-01-02T03:04:05.123456Z")", "<ok>"},
                    {R"("2024-13-02T99:04:05.123456Z")", "<ok>"},  // the form only, no ranges
                    {R"("2024-01-02T03:04:05Z")", bad("2024-01-02T03:04:05Z")},
                    {R"("2024-01-02T03:04:05.123456+00:00")", bad("2024-01-02T03:04:05.123456+00:00")},
                    {R"("2024-01-02 03:04:05.123456Z")", bad("2024-01-02 03:04:05.123456Z")},
                    {R"("2024-01-02T03:04:05.12345aZ")", bad("2024-01-02T03:04:05.12345aZ")},
                });
  // Seven digit groups of 8 characters make 56; the anchors, separators, escaped point and "Z" add
  // 10.
  EXPECT_EQ(pattern.size(), 66u);
  EXPECT_FALSE(field_check::ts_iso_micros_opt(J("null"))->has_value());
}

// Padding is required and unused bits must be zero. "AQ==" holds one byte, and the low four bits
// of "Q" (16) are zero; "R" is 17, so "AR==" is refused with its ASCII code 82 and offset 1. The
// JSON escape in "AA\nA" becomes a real newline, symbol 10 at offset 2.
TEST(FieldFormats, Base64) {
  expect_format([](json::Value v) { return field_check::b64(std::move(v)); },
                {
                    {R"("")", "<ok>"},
                    {R"("AAEC")", "<ok>"},
                    {R"("AQ==")", "<ok>"},
                    {R"("AQ")", "invalid standard base64: Invalid padding"},
                    {R"("AR==")", "invalid standard base64: Invalid last symbol 82, offset 1."},
                    {R"("AA\nA")", "invalid standard base64: Invalid symbol 10, offset 2."},
                    {R"("A")", "invalid standard base64: Invalid input length: 1"},
                    {"1", "invalid type: number, expected a string"},
                });
  EXPECT_FALSE(field_check::b64_opt(J("null"))->has_value());
}

TEST(FieldFormats, Base64FixedLength) {
  // The 43 symbols before the padding carry 258 bits: 32 bytes and two bits left over, which must
  // be zero.
  const std::string key = std::string(42, 'A') + "E=";  // 32 bytes; "E" has two zero low bits
  const auto bad = [](const std::string& text) { return "value \"" + text + "\" must base64-decode to 32 bytes"; };
  // Each text breaks a different rule, yet the expected message is the same: the fixed-length
  // reader does not say why decoding failed, unlike the plain base64 reader.
  const std::string cases[] = {
      std::string(42, 'A') + "B=",                               // non-zero unused bits
      std::string(43, 'A'),                                      // 43 characters
      std::string(43, 'A') + "==",                               // 45 characters
      std::string(44, 'A'),                                      // unpadded, 33 bytes
      std::string(20, 'A') + "=" + std::string(21, 'A') + "E=",  // "=" inside
      std::string(42, 'A') + "/=",
      std::string(40, 'A') + "AA==",  // well formed, 31 bytes
      "",
  };
  expect_format([](json::Value v) { return field_check::b64_fixed_len(std::move(v), 32); },
                {{'"' + key + '"', "<ok>"}});
  for (const std::string& text : cases) {
    EXPECT_EQ(message_of(field_check::b64_fixed_len(json::Value::string(text), 32)), bad(text)) << text;
  }
  // The text has 86 symbols before the padding, 516 bits, which give 64 bytes and four zero bits
  // left over.
  EXPECT_TRUE(field_check::is_b64_fixed_len(std::string(84, 'A') + "AA==", 64));
  // The type is judged before the length, so null gets the type message.
  EXPECT_EQ(message_of(field_check::b64_fixed_len(J("null"), 32)), "invalid type: null, expected a string");
}

// The comparison is exact: a capital letter or a trailing space is enough to refuse. The tab case
// shows that the message prints the value escaped, since the expected raw string holds a backslash
// and a "t".
TEST(FieldFormats, PinnedLiteral) {
  const auto read = [](json::Value v) { return field_check::pinned_literal(std::move(v), "varnel.signature_role.v1"); };
  expect_format(read, {
                          {R"("varnel.signature_role.v1")", "<ok>"},
                          {R"("Varnel.signature_role.v1")",
                           R"(value "Varnel.signature_role.v1" must equal pinned literal "varnel.signature_role.v1")"},
                          {R"("varnel.signature_role.v1 ")",
                           R"(value "varnel.signature_role.v1 " must equal pinned literal "varnel.signature_role.v1")"},
                          {R"("a\tb")", R"(value "a\tb" must equal pinned literal "varnel.signature_role.v1")"},
                          {"false", "invalid type: boolean `false`, expected a string"},
                      });
}

}  // namespace
}  // namespace varnel::schemas::test
