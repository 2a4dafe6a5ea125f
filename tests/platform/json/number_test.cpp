/*
 * Checks JSON number handling from text to value and back: the literal grammar, conversion to
 * double and to 64-bit and 128-bit integers, and the ways a double is written out. Fixed cases sit
 * at the boundaries where rounding, range or notation changes. The random test has no table of
 * answers: it takes the double conversion and the ECMAScript formatting as its reference, so its
 * verdict is only as good as theirs.
 */
#include "platform/json/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace varnel::json {
namespace {

TEST(JsonNumber, Literals) {
  for (const char* ok : {"0", "-0", "12", "-1.5", "0.0", "1e5", "1E+5", "1e-05", "-0.5e0"})
    EXPECT_TRUE(is_number_literal(ok)) << ok;
  // The whole text has to match, so a space on either side fails, as do a leading zero and a point
  // without digits on both sides.
  for (const char* bad : {"", "-", "+1", "01", "-01", ".5", "1.", "1.e5", "1e", "1e+", " 1", "1 ", "0x1", "NaN", "inf"})
    EXPECT_FALSE(is_number_literal(bad)) << bad;
}

TEST(JsonNumber, ToDoubleRoundsAndSaturates) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const double min_sub = std::numeric_limits<double>::denorm_min();
  EXPECT_EQ(to_double("9007199254740993"), 9007199254740992.0);  // tie to even
  // One nonzero digit far beyond double precision breaks the tie upward; a conversion that dropped
  // the excess digits would still give 9007199254740992.
  EXPECT_EQ(to_double("9007199254740993.00000000000000000000001"), 9007199254740994.0);
  EXPECT_EQ(to_double("1.7976931348623157e308"), std::numeric_limits<double>::max());
  // The midpoint between the largest double and 2^1024 is about 1.7976931348623158e308; this
  // literal lies above it and rounds to infinity.
  EXPECT_EQ(to_double("1.7976931348623159e308"), kInf);
  EXPECT_EQ(to_double("1E400"), kInf);
  EXPECT_EQ(to_double("-1e400"), -kInf);
  // This exponent does not fit a 64-bit integer, yet the result must saturate rather than wrap or
  // be refused.
  EXPECT_EQ(to_double("1e99999999999999999999999"), kInf);
  EXPECT_EQ(to_double("5e-324"), min_sub);
  // The smallest subnormal is about 4.94e-324. 3e-324 is more than half of that and rounds up to
  // it, while 2e-324 in the next loop is less than half and becomes zero.
  EXPECT_EQ(to_double("3e-324"), min_sub);
  for (const char* tiny : {"2e-324", "1e-400", "0.0000001e-99999999999999999999", "-1e-400"}) {
    const auto d = to_double(tiny);
    ASSERT_TRUE(d) << tiny;
    EXPECT_EQ(*d, 0.0) << tiny;
    // -0.0 compares equal to 0.0, so the check above cannot notice a lost sign.
    EXPECT_EQ(std::signbit(*d), tiny[0] == '-') << tiny;
  }
  EXPECT_EQ(to_double("0e999999999999999999"), 0.0);
  // The digits alone would overflow and the exponent alone would underflow; the two must be
  // combined before either limit applies.
  EXPECT_EQ(to_double("1" + std::string(400, '0') + "e-400"), 1.0);
  EXPECT_FALSE(to_double("1.5x"));
  EXPECT_FALSE(to_double("+1"));
}

TEST(JsonNumber, IntegerClasses) {
  EXPECT_EQ(as_u64("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  EXPECT_FALSE(as_u64("18446744073709551616"));
  // The unsigned readers refuse a minus sign even on zero, while the signed ones read -0 as 0.
  EXPECT_FALSE(as_u64("-0"));
  EXPECT_FALSE(as_u64("-1"));
  EXPECT_EQ(as_u64("0"), 0u);
  EXPECT_EQ(as_i64("-0"), 0);
  // The negative range reaches one further than the positive: magnitude 2^63 is accepted here and
  // refused without the sign below.
  EXPECT_EQ(as_i64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(as_i64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
  EXPECT_FALSE(as_i64("9223372036854775808"));
  EXPECT_FALSE(as_i64("-9223372036854775809"));
  EXPECT_EQ(as_u128("340282366920938463463374607431768211455"), kU128Max);
  EXPECT_FALSE(as_u128("340282366920938463463374607431768211456"));
  EXPECT_FALSE(as_u128("-0"));
  EXPECT_EQ(as_i128("-0"), 0);
  EXPECT_EQ(as_i128("-170141183460469231731687303715884105728"), kI128Min);
  EXPECT_EQ(as_i128("170141183460469231731687303715884105727"), kI128Max);
  EXPECT_FALSE(as_i128("170141183460469231731687303715884105728"));
  EXPECT_FALSE(as_i128("-170141183460469231731687303715884105729"));
  // The spelling decides, not the value: 1.0 and 1e2 are whole numbers but are refused for their
  // fraction or exponent.
  for (const char* not_integer : {"1.0", "1e2", "01", "-01", "", "-", "+1"}) {
    EXPECT_FALSE(as_u64(not_integer)) << not_integer;
    EXPECT_FALSE(as_i64(not_integer)) << not_integer;
    EXPECT_FALSE(as_u128(not_integer)) << not_integer;
    EXPECT_FALSE(as_i128(not_integer)) << not_integer;
  }
}

TEST(JsonNumber, Formats) {
  struct Case {
    double d;
    const char* shortest;
    const char* plain;
  };
  const std::vector<Case> cases = {
      {1.0, "1.0", "1"},
      {1.5, "1.5", "1.5"},
      {-1.5, "-1.5", "-1.5"},
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {1e16, "1e16", "10000000000000000"},
      {1.5e16, "1.5e16", "15000000000000000"},
      {123.456, "123.456", "123.456"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "0.00001", "0.00001"},
      {1e-6, "1e-6", "0.000001"},
      {1e-7, "1e-7", "0.0000001"},
      {1.25e-7, "1.25e-7", "0.000000125"},
      {1e20, "1e20", "100000000000000000000"},
      {1.2345678901234568e29, "1.2345678901234568e29", "123456789012345680000000000000"},
      {std::numeric_limits<double>::infinity(), "inf", "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf", "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_shortest(c.d), c.shortest);
    EXPECT_EQ(format_plain(c.d), c.plain);
  }
  EXPECT_EQ(format_shortest(5e-324), "5e-324");
  // The digit 5 stands in the 324th decimal place, after 323 zeros.
  EXPECT_EQ(format_plain(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(format_ecmascript(-0.0), "0");
  EXPECT_EQ(format_ecmascript(1e21), "1e+21");
  EXPECT_EQ(format_ecmascript(123456789012345680000.0), "123456789012345680000");
  EXPECT_EQ(format_ecmascript(0.000001), "0.000001");
  EXPECT_EQ(format_ecmascript(1.5e-7), "1.5e-7");
}

// The canonical text of a literal is that of its nearest double, whichever way it is reached: texts of
// at most 15 significant digits are rewritten without a conversion, all others through a double.
TEST(JsonNumber, CanonicalNumberIsThatOfTheNearestDouble) {
  // The fixed seed makes every run produce the same texts. It must not be zero, since xorshift
  // would then yield zero forever.
  std::uint64_t state = 0x2545F4914F6CDD1Dull;
  const auto below = [&](std::uint64_t n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % n;
  };
  const auto digits = [&](std::size_t n) {
    std::string d;
    // Zeros are drawn about 40% of the time (1/3 + 2/3 * 1/10), so runs of leading and trailing
    // zeros are common.
    for (std::size_t i = 0; i < n; ++i) d += static_cast<char>('0' + (below(3) == 0 ? 0 : below(10)));
    return d;
  };
  for (int i = 0; i < 100'000; ++i) {
    std::string text = below(2) ? "-" : "";
    std::string integer = digits(1 + below(18));
    // Leading zeros would make the literal invalid, so they go, but one digit must stay: for "000"
    // the search gives npos, the minimum is 2, and "0" remains.
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    text += integer;
    if (below(2)) text += "." + digits(1 + below(18));
    if (below(3)) {
      text += below(2) ? "e" : "E";
      const std::uint64_t sign = below(3);
      text += sign == 0 ? "-" : sign == 1 ? "+" : "";
      // Where the written forms change, near the edge of the conversion-free range, anywhere.
      const std::uint64_t range = below(3);
      text += std::to_string(range == 0 ? below(25) : range == 1 ? 280 + below(60) : below(400));
    }
    NumberText buffer;
    const auto canonical = canonical_number(text, buffer);
    const double d = to_double(text).value();
    // Overflow must surface as a fault, not as the text "inf".
    if (std::isinf(d)) {
      EXPECT_EQ(canonical, std::unexpected(NumberFault::NonFinite)) << text;
    } else {
      ASSERT_TRUE(canonical) << text;
      EXPECT_EQ(*canonical, format_ecmascript(d)) << text;
    }
  }
  NumberText buffer;
  for (const char* bad : {"", "-", "+1", "01", ".5", "1.", "1e", "1e+", " 1", "0x1", "12abc", "007", "1.5.5"})
    EXPECT_EQ(canonical_number(bad, buffer), std::unexpected(NumberFault::NotANumber)) << bad;
  // Integers a double holds exactly are the text itself; a longer one is rounded.
  const std::string integer = "-123456789012345";
  // Equal data pointers show that the result views the caller's own characters, so the input must
  // outlive it.
  EXPECT_EQ(canonical_number(integer, buffer)->data(), integer.data());
  EXPECT_EQ(*canonical_number("1234567890123456789", buffer), "1234567890123456800");
  EXPECT_EQ(*canonical_number("1" + std::string(300, '0'), buffer), "1e+300");
  EXPECT_EQ(*canonical_number("0." + std::string(300, '0') + "1", buffer), "1e-301");
}

}  // namespace
}  // namespace varnel::json
