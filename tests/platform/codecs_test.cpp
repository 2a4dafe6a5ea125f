/*
 * Checks the base64 and hex codecs from both sides: what they accept and the exact error text for
 * what they refuse. Tables pair an input with its expected message and a loop decodes each row;
 * accepted base64 is also encoded again and must give the input back. Messages are compared whole,
 * so a new wording or offset in a codec fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base64.h"
#include "platform/hex.h"

namespace varnel {
namespace {

struct Base64Case {
  std::string input;
  std::string error;  // empty: decodes
};

TEST(Base64, DecodesCanonicalTextAndNamesEachFault) {
  // Where an input has several faults, its row fixes which one is reported: "A*AA\n" has a bad '*'
  // at offset 1, yet the newline left over after the group of four is named, at offset 4. In
  // "AR==" the R is 17, binary 010001; one output byte needs only its top two bits, so the low
  // four must be zero. Q is 16, 010000, and passes.
  const Base64Case cases[] = {
      {"", ""},
      {"AA==", ""},
      {"AAA=", ""},
      {"AAAA", ""},
      {"/w==", ""},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", ""},  // 32 bytes
      {"A", "Invalid input length: 1"},
      {"AAAAA", "Invalid input length: 5"},
      {"AB", "Invalid padding"},  // missing padding
      {"AB=", "Invalid padding"},
      {"AAA==", "Invalid symbol 61, offset 3."},  // surplus padding
      {"AAAA====", "Invalid symbol 61, offset 4."},
      {"A===", "Invalid symbol 61, offset 1."},
      {"=AAA", "Invalid symbol 61, offset 0."},
      {"AB=A", "Invalid symbol 61, offset 2."},
      {"AQ==", ""},
      {"AR==", "Invalid last symbol 82, offset 1."},  // non-zero unused bits
      {"AAB=", "Invalid last symbol 66, offset 2."},
      {"AA\nA", "Invalid symbol 10, offset 2."},
      {"AAAA\n", "Invalid symbol 10, offset 4."},  // a stray last byte is named first
      {"A*AA\n", "Invalid symbol 10, offset 4."},
      {"A*AAAAAA", "Invalid symbol 42, offset 1."},
      {"AAAA AAA", "Invalid symbol 32, offset 4."},
      {"AA-_", "Invalid symbol 45, offset 2."},  // URL-safe alphabet refused
  };
  for (const auto& c : cases) {
    auto got = base64::decode(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(got.has_value()) << c.input << ": " << got.error().to_string();
      EXPECT_EQ(base64::encode(*got), c.input);
    } else {
      ASSERT_FALSE(got.has_value()) << c.input;
      EXPECT_EQ(got.error().to_string(), c.error) << c.input;
    }
  }
}

TEST(Base64, EncodesEveryTailLength) {
  EXPECT_EQ(base64::encode(std::string_view("")), "");
  EXPECT_EQ(base64::encode(std::string_view("f")), "Zg==");
  EXPECT_EQ(base64::encode(std::string_view("fo")), "Zm8=");
  EXPECT_EQ(base64::encode(std::string_view("foo")), "Zm9v");
  EXPECT_EQ(base64::encode(std::string_view("foobar")), "Zm9vYmFy");
  // The bits of ff fe split into 111111, 111111 and 1110, filled up to 111000: symbols 63, 63 and
  // 56.
  EXPECT_EQ(base64::encode(std::string_view("\xff\xfe", 2)), "//4=");
}

TEST(Hex, DecodesEitherCaseAndNamesTheFirstBadByte) {
  // The length 3 is given because the literal starts with a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(*hex::decode("00ffA0"), std::string("\x00\xff\xa0", 3));
  EXPECT_EQ(*hex::decode(""), "");
  EXPECT_EQ(hex::encode(std::string_view("\x00\xff\xa0", 3)), "00ffa0");

  const std::pair<std::string, std::string> errors[] = {
      {"abc", "Odd number of digits"},
      {"zzz", "Odd number of digits"},  // length is tested before any character
      {"0g", "Invalid character 'g' at position 1"},
      {"g0", "Invalid character 'g' at position 0"},
      {"00'0", "Invalid character '\\'' at position 2"},
      {"00\"0", "Invalid character '\"' at position 2"},
      {"0\\", "Invalid character '\\\\' at position 1"},
      {"0\n", "Invalid character '\\n' at position 1"},
      {"0 ", "Invalid character ' ' at position 1"},
      {std::string("0\x7f"), "Invalid character '\\u{7f}' at position 1"},
      {std::string("0\x80"), "Invalid character '\\u{80}' at position 1"},
      {std::string("0\xe9"), "Invalid character '\xc3\xa9' at position 1"},  // the byte read as U+00E9
      {std::string("0\xa0"), "Invalid character '\\u{a0}' at position 1"},
  };
  for (const auto& [input, message] : errors) {
    auto got = hex::decode(input);
    ASSERT_FALSE(got.has_value()) << input;
    EXPECT_EQ(got.error().to_string(), message);
  }
}

}  // namespace
}  // namespace varnel
