/*
 * Checks decimal numbers held as text: whether one is well formed and in range, how two compare,
 * and how the member check reports a bad one. The validator limits the number of fraction digits
 * and the range, while the comparison requires the form but not those limits. The member check
 * applies the validator to one member of an object and puts the member's name before the message.
 */
#include <gtest/gtest.h>

#include <compare>
#include <string>

#include "schemas/json_literal.h"
#include "schemas/runtime/checks.h"
#include "schemas/runtime/fixed_decimal.h"

namespace varnel::schemas::test {
namespace {

// The table fixes the order of the rules, because some texts break two. "1e3" lacks a point and
// has a bad character, and the point is reported; "01.x" has a bad character and a leading zero,
// and the character is reported. Both range limits are inclusive, and up to nine fraction digits
// are accepted.
TEST(FixedDecimals, ValidationMessages) {
  const std::pair<std::string, std::string> cases[] = {
      {"0.0", "<ok>"},
      {"-0.0", "<ok>"},
      {"0.05", "<ok>"},
      {"0.000000000", "<ok>"},
      {"0.123456789", "<ok>"},
      {"1000000000.000000000", "<ok>"},
      {"-1000000000.000000000", "<ok>"},
      {"1000000000.000000001", "fixed decimal exceeds maximum"},
      {"-1000000000.000000001", "fixed decimal is below minimum"},
      {"99999999999.5", "fixed decimal exceeds maximum"},
      {"0.1234567890", "fixed decimal exceeds scale"},
      {"1.0000000000", "fixed decimal exceeds scale"},           // trailing zeros count
      {"1000000001.0000000000", "fixed decimal exceeds scale"},  // scale before range
      {"1", "fixed decimal requires decimal point"},
      {"1e3", "fixed decimal requires decimal point"},
      {"-", "fixed decimal requires decimal point"},
      {"", "fixed decimal requires decimal point"},
      {".5", "fixed decimal contains invalid characters"},
      {"5.", "fixed decimal contains invalid characters"},
      {"+1.0", "fixed decimal contains invalid characters"},
      {"1.2.3", "fixed decimal contains invalid characters"},
      {" 1.0", "fixed decimal contains invalid characters"},
      {"--1.0", "fixed decimal contains invalid characters"},
      {"01.x", "fixed decimal contains invalid characters"},
      {"00.5", "fixed decimal has a leading zero"},
      {"01.5", "fixed decimal has a leading zero"},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(message_of(lorim_validate_fixed_decimal(text)), expected) << text;
}

// Trailing zeros do not change the value, and comparison is by number, not by bytes: "9.99" is
// below "10.0" although "9" sorts after "1". For negatives the larger magnitude is the smaller
// number, so "-2.0" is below "-1.99".
TEST(FixedDecimals, ComparisonIsExact) {
  // The result is dereferenced unchecked, so this helper is for well-formed texts only; the
  // malformed pairs below go through message_of.
  const auto cmp = [](const char* a, const char* b) { return *lorim_decimal_cmp(a, b); };
  EXPECT_EQ(cmp("1.5", "1.50"), std::strong_ordering::equal);
  EXPECT_EQ(cmp("1.10", "1.1"), std::strong_ordering::equal);
  EXPECT_EQ(cmp("-0.0", "-0.000"), std::strong_ordering::equal);
  EXPECT_EQ(cmp("-0.0", "0.0"), std::strong_ordering::less);  // negative zero below zero
  EXPECT_EQ(cmp("0.0", "-0.0"), std::strong_ordering::greater);
  EXPECT_EQ(cmp("2.0", "10.0"), std::strong_ordering::less);
  EXPECT_EQ(cmp("9.99", "10.0"), std::strong_ordering::less);
  EXPECT_EQ(cmp("-2.0", "-1.99"), std::strong_ordering::less);
  EXPECT_EQ(cmp("-10.0", "-9.99"), std::strong_ordering::less);
  EXPECT_EQ(cmp("-1.0", "-0.5"), std::strong_ordering::less);
  // Twelve and ten fraction digits would both fail validation, but here they are compared in full.
  EXPECT_EQ(cmp("0.123456789123", "0.1234567891"), std::strong_ordering::greater);             // no digit limit here
  EXPECT_EQ(message_of(lorim_decimal_cmp("1", "x")), "fixed decimal requires decimal point");  // left first
  EXPECT_EQ(message_of(lorim_decimal_cmp("1.0", "1.")), "fixed decimal contains invalid characters");
}

// Only a text value is judged. A number, a null and an absent member pass.
TEST(FixedDecimals, MemberCheckPrefixesTheMemberName) {
  const auto check = fixed_decimal("value");
  EXPECT_EQ(message_of(check(J(R"({"value":"0.1234567890"})"))), "value: fixed decimal exceeds scale");
  EXPECT_EQ(message_of(check(J(R"({"value":"1.5"})"))), "<ok>");
  EXPECT_EQ(message_of(check(J(R"({"value":1.5})"))), "<ok>");  // a number is not this check's business
  EXPECT_EQ(message_of(check(J(R"({"value":null})"))), "<ok>");
  EXPECT_EQ(message_of(check(J("{}"))), "<ok>");
}

}  // namespace
}  // namespace varnel::schemas::test
