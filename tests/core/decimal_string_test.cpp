#include <gtest/gtest.h>

#include "platform/json/reader.h"
#include "core/decimal_string.h"

namespace varnel::decimal_string {
namespace {

json::Value str(std::string s) { return json::Value::string(std::move(s)); }
json::Value num(std::string s) { return json::Value::number(std::move(s)); }

std::string u64_error(const json::Value& v) { return read_u64(v).error(); }
std::string u128_error(const json::Value& v) { return read_u128(v).error(); }

TEST(DecimalString, ReadsLenientlyAndWritesThePlainForm) {
  EXPECT_EQ(*read_u64(str("18446744073709551615")), UINT64_MAX);
  EXPECT_EQ(*read_u64(str("+5")), 5u);
  EXPECT_EQ(*read_u64(str("0005")), 5u);
  EXPECT_EQ(*read_u64(num("5")), 5u);
  EXPECT_EQ(*read_u64(num("-0")), 0u);
  EXPECT_EQ(write_u64(*read_u64(str("+5"))), str("5"));
  EXPECT_EQ(write_u64(0), str("0"));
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
  EXPECT_EQ(u128_error(str("340282366920938463463374607431768211456")), "number too large to fit in target type");
}

TEST(DecimalString, NumberAndTypeRefusals) {
  const std::string u64 = ", expected a u64 decimal string or JSON integer";
  const std::string u128 = ", expected a u128 decimal string or JSON integer";
  EXPECT_EQ(u64_error(num("-1")), "expected non-negative u64");
  EXPECT_EQ(u128_error(num("-1")), "expected non-negative u128");
  EXPECT_EQ(u64_error(num("18446744073709551616")), "invalid type: integer `18446744073709551616` as u128" + u64);
  EXPECT_EQ(u64_error(num("-9223372036854775809")), "invalid type: integer `-9223372036854775809` as i128" + u64);
  EXPECT_EQ(u128_error(num("-9223372036854775809")), "invalid type: integer `-9223372036854775809` as i128" + u128);
  EXPECT_EQ(u64_error(num("1.5")), "invalid type: floating point `1.5`" + u64);
  EXPECT_EQ(u64_error(num("1.0")), "invalid type: floating point `1.0`" + u64);
  EXPECT_EQ(u64_error(num("1.50")), "invalid type: map" + u64);
  EXPECT_EQ(u64_error(num("1e3")), "invalid type: map" + u64);
  EXPECT_EQ(u64_error(num("1e400")), "invalid type: map" + u64);
  EXPECT_EQ(u64_error(num("340282366920938463463374607431768211456")), "invalid type: map" + u64);
  EXPECT_EQ(u128_error(json::Value::null()), "invalid type: null" + u128);
  EXPECT_EQ(u64_error(json::Value::boolean(true)), "invalid type: boolean `true`" + u64);
  EXPECT_EQ(u64_error(json::Value::array()), "invalid type: sequence" + u64);
  EXPECT_EQ(u64_error(json::Value::object()), "invalid type: map" + u64);
}

}  // namespace
}  // namespace varnel::decimal_string
