/*
 * Checks how u64 and u128 values are read from JSON strings and numbers and written back as
 * decimal strings. Small helpers build the input value and pull out the error text, which is
 * compared in full. Strings and numbers are refused in different words: a bad string gets an
 * integer-parsing message, while most bad numbers get an "invalid type" message naming what was
 * found and what was expected.
 */
#include <gtest/gtest.h>

#include "core/decimal_string.h"
#include "platform/json/reader.h"

namespace varnel::decimal_string {
namespace {

json::Value str(std::string s) { return json::Value::string(std::move(s)); }
json::Value num(std::string s) { return json::Value::number(std::move(s)); }

// Meant for input that must be refused, since the error is taken without first testing for
// success.
std::string u64_error(const json::Value& v) { return read_u64(v).error(); }
std::string u128_error(const json::Value& v) { return read_u128(v).error(); }

TEST(DecimalString, ReadsLenientlyAndWritesThePlainForm) {
  EXPECT_EQ(*read_u64(str("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*read_u64(str("+5")), 5u);
  EXPECT_EQ(*read_u64(str("0005")), 5u);
  EXPECT_EQ(*read_u64(num("5")), 5u);
  // A JSON number of negative zero reads as 0, although "-5" as a string is refused for its sign.
  EXPECT_EQ(*read_u64(num("-0")), 0u);
  // The plus sign does not survive a round trip: "+5" reads as 5 and is written as "5".
  EXPECT_EQ(write_u64(*read_u64(str("+5"))), str("5"));
  EXPECT_EQ(write_u64(0), str("0"));
  // This is 2^64, one more than a u64 can hold.
  EXPECT_EQ(*read_u128(str("18446744073709551616")), u128{1} << 64);
  EXPECT_EQ(*read_u128(num("18446744073709551616")), u128{1} << 64);
  EXPECT_EQ(write_u128(kU128Max), str("340282366920938463463374607431768211455"));
  EXPECT_EQ(*read_u128(write_u128(kU128Max)), kU128Max);
}

TEST(DecimalString, StringRefusals) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "cannot parse integer from empty string"},
      {"+", "invalid digit found in string"},
      {"-", "invalid digit found in string"},
      {"-5", "invalid digit found in string"},
      {"++5", "invalid digit found in string"},
      {" 5", "invalid digit found in string"},
      {"5 ", "invalid digit found in string"},
      {"5.0", "invalid digit found in string"},
      {"18446744073709551616", "number too large to fit in target type"},
      {"99999999999999999999x", "number too large to fit in target type"},  // overflow is met first
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(u64_error(str(text)), message) << text;
  // This is 2^128, one above kU128Max.
  EXPECT_EQ(u128_error(str("340282366920938463463374607431768211456")), "number too large to fit in target type");
}

TEST(DecimalString, NumberAndTypeRefusals) {
  const std::string u64 = ", expected a u64 decimal string or JSON integer";
  const std::string u128 = ", expected a u128 decimal string or JSON integer";
  // A small negative number has its own message, without the "invalid type" form used below.
  EXPECT_EQ(u64_error(num("-1")), "expected non-negative u64");
  EXPECT_EQ(u128_error(num("-1")), "expected non-negative u128");
  // 2^64 is too big for u64 but fits 128 bits, so the message names it as u128.
  EXPECT_EQ(u64_error(num("18446744073709551616")), "invalid type: integer `18446744073709551616` as u128" + u64);
  // One below the smallest i64, so it is named as i128. The u128 reader words it the same way.
  EXPECT_EQ(u64_error(num("-9223372036854775809")), "invalid type: integer `-9223372036854775809` as i128" + u64);
  EXPECT_EQ(u128_error(num("-9223372036854775809")), "invalid type: integer `-9223372036854775809` as i128" + u128);
  EXPECT_EQ(u128_error(json::Value::null()), "invalid type: null" + u128);
  EXPECT_EQ(u64_error(json::Value::boolean(true)), "invalid type: boolean `true`" + u64);
  EXPECT_EQ(u64_error(json::Value::array()), "invalid type: sequence" + u64);
  EXPECT_EQ(u64_error(json::Value::object()), "invalid type: map" + u64);
}

// A fraction, an exponent or an integer beyond 128 bits is named a float only when its text is the
// double's shortest notation or its plain decimal expansion, and is then shown in the shortest one.
TEST(DecimalString, FloatingPointFoundText) {
  // The right column is the text expected between "invalid type: " and the expected type. For
  // example, 1.50 is the double 1.5, whose text is "1.5", so the spelling does not match and a map
  // is reported. Likewise 1e15 is a map because that double's shortest form is 1000000000000000.0,
  // while 1e16 is already the shortest form. 1e400 has no finite double to compare with.
  const std::pair<std::string, std::string> cases[] = {
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1.0`"},
      {"-2.5", "floating point `-2.5`"},
      {"-0.0", "floating point `-0.0`"},
      {"0.00001", "floating point `0.00001`"},
      {"1000000000000000.0", "floating point `1000000000000000.0`"},
      // Shortest notation and plain expansion of the same double give the same text.
      {"1e16", "floating point `1e16`"},
      {"1e-7", "floating point `1e-7`"},
      {"0.0000001", "floating point `1e-7`"},
      {"0.000001", "floating point `1e-6`"},
      {"1.2345678901234568e20", "floating point `1.2345678901234568e20`"},
      {"1e40", "floating point `1e40`"},
      {"10000000000000000000000000000000000000000", "floating point `1e40`"},
      // Any other spelling is the map that carries the number's text.
      {"10000000000000000.0", "map"},
      {"1.50", "map"},
      {"1e3", "map"},
      {"1E16", "map"},
      {"1e+16", "map"},
      {"1e15", "map"},
      {"1e400", "map"},
      {"340282366920938463463374607431768211456", "map"},
  };
  // Both readers run on each case, because the found text must not depend on the target width.
  for (const auto& [text, found] : cases) {
    EXPECT_EQ(u64_error(num(text)), "invalid type: " + found + ", expected a u64 decimal string or JSON integer")
        << text;
    EXPECT_EQ(u128_error(num(text)), "invalid type: " + found + ", expected a u128 decimal string or JSON integer")
        << text;
  }
}

}  // namespace
}  // namespace varnel::decimal_string
