#include "platform/json/reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/json_cases.h"
#include "platform/json/writer.h"

namespace varnel::json {
namespace {

// The error text of a failed read, or "ok".
std::string outcome(std::string_view text, bool strict) {
  const auto r = strict ? parse_strict(text) : parse(text);
  return r ? "ok" : r.error().to_string();
}

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// {"a":{"a":...{}...}} with `depth` objects.
std::string nested_objects(std::size_t depth) {
  std::string s;
  for (std::size_t i = 1; i < depth; ++i) s += "{\"a\":";
  return s + "{" + std::string(depth, '}');
}

// Both readers give these; the columns are the positions this reader reports.
TEST(JsonReader, MessagesAndPositions) {
  for (const testing::ReaderCase& c : testing::reader_cases()) {
    EXPECT_EQ(outcome(c.input, false), c.expected) << c.input;
    EXPECT_EQ(outcome(c.input, true), c.expected) << c.input;
  }
}

TEST(JsonReader, DecodesStringsAndKeepsNumberText) {
  const auto v = parse(
      R"({"s":"a\"\\\/\b\f\n\r\t\u0041\u00e9\uD83D\uDE00\u0000z","n":[-0,1.50,1e400,18446744073709551616,-0.0]})");
  ASSERT_TRUE(v) << v.error().to_string();
  EXPECT_EQ(v->find("s")->as_string(), std::string("a\"\\/\b\f\n\r\tA\xC3\xA9\xF0\x9F\x98\x80\0z", 18));
  EXPECT_EQ(write_compact(*v->find("n")), "[-0,1.50,1e400,18446744073709551616,-0.0]");
  // The strict reader writes integers within the 64-bit ranges as their value: only -0 changes.
  const auto s = parse_strict("[-0,1.50,1e400,18446744073709551616,-9223372036854775809,-0.0,-5]");
  ASSERT_TRUE(s);
  EXPECT_EQ(write_compact(*s), "[0,1.50,1e400,18446744073709551616,-9223372036854775809,-0.0,-5]");
  // Raw UTF-8 passes through; scalars are valid documents.
  EXPECT_EQ(parse("\"\xE2\x82\xAC\xF0\x9F\x98\x80\"")->as_string(), "\xE2\x82\xAC\xF0\x9F\x98\x80");
  EXPECT_TRUE(parse_strict(" true ")->as_bool());
  EXPECT_TRUE(parse_strict("null")->is_null());
}

TEST(JsonReader, RepeatedMemberNames) {
  // General reader: first position, last value.
  const auto g = parse(R"({"a":1,"b":2,"a":{"x":3}})");
  ASSERT_TRUE(g);
  EXPECT_EQ(write_compact(*g), R"({"a":{"x":3},"b":2})");
  EXPECT_EQ(outcome(R"({"a":1,"a":2})", true), "duplicate JSON member at line 1 column 10");
  // Names compare after decoding; the check comes before the colon.
  EXPECT_EQ(outcome(R"({"a":1,"\u0061":2})", true), "duplicate JSON member at line 1 column 15");
  EXPECT_EQ(outcome(R"({"a":1,"a")", true), "duplicate JSON member at line 1 column 10");
  // The position is that of the last byte consumed: white space after the name, or a closing brace.
  EXPECT_EQ(outcome(R"({"a":1,"a"  :2})", true), "duplicate JSON member at line 1 column 12");
  EXPECT_EQ(outcome("{\"a\":1,\n\"a\"\n  :2}", true), "duplicate JSON member at line 3 column 2");
  EXPECT_EQ(outcome("{\"a\":1,\"a\"\n:2}", true), "duplicate JSON member at line 2 column 0");
  EXPECT_EQ(outcome(R"({"a":1,"a" })", true), "duplicate JSON member at line 1 column 12");
  EXPECT_EQ(outcome(R"({"a":1,"a")", false), "EOF while parsing an object at line 1 column 10");
  EXPECT_EQ(outcome(R"({"b":{"b":1},"c":{"b":2}})", true), "ok");

  // Large objects go through the hash index.
  std::string big = "{";
  for (int i = 0; i < 5000; ++i) big += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  const std::string with_repeat = big + "\"k17\":\"last\",\"k4999\":true}";
  const auto r = parse(with_repeat);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->as_object().size(), 5000u);
  EXPECT_EQ(r->as_object()[17].value.as_string(), "last");
  EXPECT_TRUE(r->as_object()[4999].value.as_bool());
  const std::size_t quote = with_repeat.find("\"k17\":\"last\"") + 4;
  EXPECT_EQ(outcome(with_repeat, true), "duplicate JSON member at line 1 column " + std::to_string(quote + 1));
  big.back() = '}';
  EXPECT_EQ(outcome(big, true), "ok");
}

TEST(JsonReader, NestingLimit) {
  for (const bool strict : {false, true}) {
    EXPECT_EQ(outcome(nested_arrays(127), strict), "ok");
    EXPECT_EQ(outcome(nested_objects(127), strict), "ok");
    EXPECT_EQ(outcome(nested_arrays(128), strict), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(outcome(std::string(128, '['), strict), "recursion limit exceeded at line 1 column 128");
    EXPECT_EQ(outcome(std::string(100000, '['), strict), "recursion limit exceeded at line 1 column 128");
    // 127 objects of the form {"a": take 5 bytes each; the 128th brace is the next byte.
    EXPECT_EQ(outcome(nested_objects(128), strict), "recursion limit exceeded at line 1 column 636");
  }
}

TEST(JsonReader, StrictInputLimit) {
  std::string text = "[1]";
  text.resize(kStrictInputLimit, ' ');
  EXPECT_EQ(outcome(text, true), "ok");
  text += ' ';
  const auto r = parse_strict(text);
  ASSERT_FALSE(r);
  EXPECT_FALSE(r.error().has_position());
  EXPECT_EQ(r.error().to_string(), "artifact exceeds input limit");
  EXPECT_EQ(outcome(text, false), "ok");
  // The size test comes before anything is read.
  EXPECT_EQ(outcome(std::string(kStrictInputLimit + 1, '['), true), "artifact exceeds input limit");
}

TEST(JsonReader, EveryTruncationFailsCleanly) {
  const std::string doc =
      R"({"id":"r-1","n":[-12.5e-3,0,true,false,null],"s":"\u00e9\uD83D\uDE00\n","o":{"k":"\u20ac"}})";
  ASSERT_TRUE(parse_strict(doc));
  for (std::size_t n = 0; n < doc.size(); ++n) {
    const auto r = parse_strict(doc.substr(0, n));
    ASSERT_FALSE(r) << n;
    // A cut number may also end as a malformed one ("-", "-12.").
    const bool eof = r.error().message.starts_with("EOF while parsing") || r.error().message == "invalid number";
    EXPECT_TRUE(eof) << n << ": " << r.error().to_string();
    EXPECT_EQ(r.error().column, n) << n;
  }
}

TEST(JsonReader, HugeNumbersAreReadAsText) {
  const std::string big = "1" + std::string(100000, '0');
  const std::string tiny = "-0." + std::string(100000, '0') + "1e-99999999999999999999";
  const auto r = parse_strict("[" + big + "," + tiny + "]");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->as_array()[0].number_text(), big);
  EXPECT_EQ(write_canonical(Value::array({r->as_array()[1]})).value(), "[0]");
  EXPECT_EQ(write_canonical(*r).error().message, "NaN and +/-Infinity are not permitted in JSON");
}

}  // namespace
}  // namespace varnel::json
