/*
 * Checks the JSON writers: the canonical form, which sorts members and rewrites numbers, and the
 * compact and pretty forms, which leave both as they were read. Documents mostly start as text and
 * pass through the reader, so a reader fault can show up here too. Values built directly cover
 * number texts that are not valid literals.
 */
#include "platform/json/writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json_cases.h"
#include "platform/json/reader.h"

namespace varnel::json {
namespace {

std::string canonical(std::string_view text) { return testing::canonical_by_value(text); }

TEST(JsonCanonical, Numbers) {
  for (const auto& [text, expected] : testing::canonical_number_cases())
    EXPECT_EQ(canonical("[" + text + "]"), "[" + expected + "]") << text;
}

// A number beyond the double range, however deeply nested, yields an error in place of any partial
// output.
TEST(JsonCanonical, OverflowFailsTheWholeValue) {
  EXPECT_EQ(canonical(R"({"a":[1,{"b":1E400}],"c":"x"})"),
            "write error: NaN and +/-Infinity are not permitted in JSON");
  EXPECT_EQ(canonical("[-1.8e308]"), "write error: NaN and +/-Infinity are not permitted in JSON");
  // Value::number accepts a malformed text here; the error comes from the canonical write.
  EXPECT_EQ(write_canonical(Value::number("12abc")).error().message, "Cannot parse str to f64");
  EXPECT_EQ(write_canonical(Value::number("007")).error().message, "Cannot parse str to f64");
}

TEST(JsonCanonical, MemberOrderAndStrings) {
  EXPECT_EQ(canonical(R"({"b":1,"a":2,"aa":3,"B":4})"), R"({"B":4,"a":2,"aa":3,"b":1})");
  // U+1F600 is D83D DE00 in UTF-16 and sorts before U+FF5A despite its larger code point.
  EXPECT_EQ(canonical("{\"\xEF\xBD\x9A\":1,\"\xF0\x9F\x98\x80\":2}"), "{\"\xF0\x9F\x98\x80\":2,\"\xEF\xBD\x9A\":1}");
  // Nested objects are sorted at every depth; arrays keep their order.
  EXPECT_EQ(canonical(R"({"z":[3,1,{"y":null,"x":[{"d":true,"c":false}]}],"e":{},"f":[]})"),
            R"({"e":{},"f":[],"z":[3,1,{"x":[{"c":false,"d":true}],"y":null}]})");
  EXPECT_EQ(canonical(R"("")"), R"("")");
  EXPECT_EQ(canonical(R"("\t\n\u001f\b\f\r\u0000\"\\/\u00e9\u007f")"),
            "\"\\t\\n\\u001f\\b\\f\\r\\u0000\\\"\\\\/\xC3\xA9\x7F\"");
}

// Plain byte comparison would fail some of these cases: U+FF5A starts with byte EF, below the F0
// of U+1F600, but its UTF-16 unit FF5A is above D83D.
TEST(JsonCanonical, CompareUtf16) {
  struct Case {
    std::string a, b;
    int sign;
  };
  const std::vector<Case> cases = {
      {"", "", 0},
      {"", "a", -1},
      {"a", "aa", -1},
      {"B", "a", -1},
      {"\xEF\xBD\x9A", "\xF0\x9F\x98\x80", 1},       // U+FF5A after U+1F600
      {"\xEE\x80\x80", "\xF4\x8F\xBF\xBF", 1},       // U+E000 after U+10FFFF
      {"\xED\x9F\xBF", "\xF0\x90\x80\x80", -1},      // U+D7FF before U+10000
      {"\xC3\xA9", "\xF0\x9F\x98\x80", -1},          // U+00E9 before U+1F600
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x81", -1},  // within the supplementary planes
      {"x\xEF\xBF\xBF", "x\xF0\x90\x80\x80y", 1},    // decided after a common prefix
  };
  for (const Case& c : cases) {
    const int r = compare_utf16(c.a, c.b);
    // The test relies on the sign alone, so the magnitude may vary.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, as sorting needs a consistent order.
    const int back = compare_utf16(c.b, c.a);
    EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
  }
}

TEST(JsonWriter, CompactAndPrettyKeepDocumentOrderAndText) {
  const auto v = parse(R"({"b":[1.50,-0,{}],"a":{"x":"\u0001"},"c":[],"d":null})");
  ASSERT_TRUE(v);
  EXPECT_EQ(write_compact(*v), R"({"b":[1.50,-0,{}],"a":{"x":"\u0001"},"c":[],"d":null})");
  // Nesting adds two spaces per level, empty containers stay on one line, and no newline follows
  // the last brace.
  EXPECT_EQ(write_pretty(*v),
            "{\n"
            "  \"b\": [\n"
            "    1.50,\n"
            "    -0,\n"
            "    {}\n"
            "  ],\n"
            "  \"a\": {\n"
            "    \"x\": \"\\u0001\"\n"
            "  },\n"
            "  \"c\": [],\n"
            "  \"d\": null\n"
            "}");
  EXPECT_EQ(write_pretty(Value::boolean(true)), "true");
}

}  // namespace
}  // namespace varnel::json
