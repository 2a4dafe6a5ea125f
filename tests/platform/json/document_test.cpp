// The document path (hash, canonicalize) against the Value path (every other reader): the same
// canonical bytes and the same errors, over the reader's test texts, every cut of a document, and
// generated and damaged documents.

#include "platform/json/document.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json_cases.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace varnel::json {
namespace {

// Joins the pieces so that streamed output can be compared with the text written whole, and counts
// them so that a test can see that the output was really split.
class Collect final : public CanonicalSink {
 public:
  void consume(std::string_view piece) override {
    text.append(piece);
    ++pieces;
  }
  std::string text;
  std::size_t pieces = 0;
};

// The same through a document, written whole and handed over in pieces; with `max_tape_input` 0 the
// document holds a Value.
std::string by_document(std::string_view text, std::size_t max_tape_input) {
  // The prefixes "parse error: " and "write error: " match those of canonical_by_value, since the
  // two results are compared as plain strings.
  const auto doc = detail::parse_document(text, max_tape_input);
  if (!doc) return "parse error: " + doc.error().to_string();
  EXPECT_EQ(doc->tape() == nullptr, max_tape_input == 0);
  const auto whole = write_canonical(*doc);
  Collect collect;
  const auto streamed = write_canonical(*doc, collect);
  // If writing whole fails, streaming has to fail with the same message; "written" stands for a
  // stream that succeeded and makes the comparison fail. What the sink received before the error
  // is not checked.
  if (!whole) {
    EXPECT_EQ(streamed ? "written" : streamed.error().message, whole.error().message);
    return "write error: " + whole.error().message;
  }
  EXPECT_TRUE(streamed);
  EXPECT_EQ(collect.text, *whole);
  return *whole;
}

// Runs one text three ways: through a Value, through a tape, and through a document made to hold a
// Value by a limit of 0. Only agreement is tested, so a fault common to all three would pass here.
void expect_same(std::string_view text) {
  const std::string expected = testing::canonical_by_value(text);
  EXPECT_EQ(by_document(text, Document::kMaxTapeInput), expected) << text;
  EXPECT_EQ(by_document(text, 0), expected) << text;
}

TEST(JsonDocument, SameAsValueOnTheReaderTexts) {
  for (const testing::ReaderCase& c : testing::reader_cases()) expect_same(c.input);
  for (const auto& [text, canonical] : testing::canonical_number_cases()) expect_same("[" + text + "]");
  // clang-format off
  const char* const documents[] = {
      // Repeated names take their last value, whatever it holds, at any depth.
      R"({"a":1,"b":2,"a":{"x":3}})",
      R"({"a":1e400,"a":1})",
      R"({"a":1,"a":1e400})",
      R"({"a":1,"\u0061":[2],"a":3,"b":{"c":1,"c":{"c":2}}})",
      // Names sorted by UTF-16 code units, escaped or not.
      "{\"\xEF\xBD\x9A\":1,\"\xF0\x9F\x98\x80\":2,\"\\uD83D\\uDE01\":3,\"\\u00e9\":4,\"e\":5,\"\":6}",
      R"({"z":[3,1,{"y":null,"x":[{"d":true,"c":false}]}],"e":{},"f":[]})",
      // Strings that need escapes again, and ones that do not.
      R"(["\t\n\u001f\b\f\r\u0000\"\\\/\u00e9\u007f","plain","caf\u00e9","\ud83d\ude00"])",
      "[\"\xE2\x82\xAC\x7F\", \"a b\"]",
      " {\"b\" : [1.50, 1e2, -0.0],\n \"a\":{\"z\":null,\"\\u00e9\":\"\\u20ac\"}} ",
      R"([1E400])",
      R"({"a":[1,{"b":-1.8e308}],"c":"x"})",
      "\"scalar\"",
      "-0",
      "1e-400",
  };
  // clang-format on
  for (const char* d : documents) expect_same(d);
  // Both depths need only the same outcome on each path, be it text or an error.
  for (const std::size_t depth : {127, 128}) expect_same(std::string(depth, '[') + std::string(depth, ']'));
  std::string big = "{";
  // Names repeat after 4000, so k0 to k999 occur twice and the later value has to win: k0 is first
  // 0, then 4000. The last comma is then overwritten by the closing brace.
  for (int i = 0; i < 5000; ++i) big += "\"k" + std::to_string(i % 4000) + "\":" + std::to_string(i) + ",";
  big.back() = '}';
  expect_same(big);
}

TEST(JsonDocument, SameAsValueOnEveryCut) {
  const std::string doc =
      R"({"id":"r-1","n":[-12.5e-3,0,true,false,null],"s":"\u00e9\uD83D\uDE00\n","o":{"k":"\u20ac","a":[{}]}})";
  // Runs from the empty text to the whole one, so cuts also fall inside the surrogate pair, the
  // number's exponent and the literals.
  for (std::size_t n = 0; n <= doc.size(); ++n) expect_same(doc.substr(0, n));
}

// Documents made of names, strings and numbers chosen to meet every path of the reader and the writer.
class Generator {
 public:
  std::string document() { return value(0); }
  // A xorshift generator with a fixed start, so a failure comes back on the next run of the same
  // build. The state must not be zero, which would stay zero, and n must not be zero either. One
  // more call anywhere changes all later documents.
  std::uint64_t below(std::uint64_t n) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_ % n;
  }

 private:
  template <std::size_t N>
  const char* pick(const char* const (&choices)[N]) {
    return choices[below(N)];
  }
  std::string space() { return below(4) == 0 ? pick({" ", "\n", "\t", "\r\n  "}) : ""; }

  std::string value(int depth) {
    // From depth 5 on only kinds 2 to 4 are drawn, a string, number or literal, which bounds the
    // recursion. Above that, kinds 0, 1, 5 and 6 give a container, 4 chances in 7; with 2.5 to 3
    // members on average, documents could otherwise grow without end.
    const std::uint64_t kind = depth >= 5 ? 2 + below(3) : below(7);
    if (kind == 0) return array(depth);
    if (kind == 1) return object(depth);
    if (kind == 2) return string();
    if (kind == 3) return number();
    if (kind == 4) return pick({"null", "true", "false"});
    return below(2) ? array(depth) : object(depth);
  }
  std::string array(int depth) {
    std::string s = "[" + space();
    // The count is drawn once, before the loop, and a comma precedes every element but the first,
    // so the array is well formed.
    for (std::uint64_t i = 0, n = below(6); i < n; ++i) s += (i ? "," + space() : "") + value(depth + 1) + space();
    return s + "]";
  }
  std::string object(int depth) {
    std::string s = "{" + space();
    for (std::uint64_t i = 0, n = below(7); i < n; ++i)
      s += (i ? "," + space() : "") + name() + space() + ":" + space() + value(depth + 1) + space();
    return s + "}";
  }
  std::string name() {
    return pick({"\"a\"", "\"b\"", "\"aa\"", "\"B\"", "\"\"", "\"\\u0061\"", "\"\xC3\xA9\"", "\"\\u00e9\"",
                 "\"\xF0\x9F\x98\x80\"", "\"\\ud83d\\ude00\"", "\"\xEF\xBD\x9A\"", "\"a\\u0000\"", "\"a\\nb\"",
                 "\"schema_version\"", "\"signature\""});
  }
  std::string string() {
    std::string s = "\"";
    for (std::uint64_t i = 0, n = below(5); i < n; ++i)
      s += pick({"abc", "x y", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\\n", "\\t", "\\\"", "\\\\", "\\/",
                 "\\u0001", "\\u001f", "\\u007f", "\\u00e9", "\\uD83D\\uDE00", "\x7F", "0123456789abcdef"});
    return s + "\"";
  }
  std::string number() {
    if (below(3) == 0)
      return pick({"0",
                   "-0",
                   "-0.0",
                   "1.0",
                   "1.50",
                   "1e2",
                   "1E+2",
                   "1e-7",
                   "0.000001",
                   "1e21",
                   "1e20",
                   "9007199254740993",
                   "12345678901234567890",
                   "123456789012345678901234567890",
                   "1e400",
                   "-1E400",
                   "1e-400",
                   "5e-324",
                   "1.7976931348623157e308",
                   "123e-20",
                   "0.1",
                   "100"});
    std::string s = below(2) ? "-" : "";
    // The shift by 0 to 39 bits varies the length: a value below 10^12 shifted by 39 leaves 0 or
    // 1. to_string adds no leading zeros, which JSON forbids.
    s += std::to_string(below(1'000'000'000'000ull) >> below(40));
    if (below(2)) s += "." + std::to_string(below(1'000'000'000));
    // Exponents reach 329 either way, past the range of a double: 1e329 overflows and 1e-329
    // rounds to zero.
    if (below(3) == 0) s += "e" + std::string(below(2) ? "-" : "") + std::to_string(below(330));
    return s;
  }

  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

TEST(JsonDocument, SameAsValueOnGeneratedAndDamagedDocuments) {
  Generator gen;
  for (int i = 0; i < 1000; ++i) {
    const std::string doc = gen.document();
    expect_same(doc);
    // below(0) would divide by zero.
    if (doc.empty()) continue;
    // One byte replaced, and a cut anywhere.
    std::string damaged = doc;
    static constexpr std::string_view kDamage = "\"\\,:[]{}x0\x01\xFF ";
    // The new byte may equal the old one, leaving the document intact; the paths need only agree,
    // so that does no harm.
    damaged[gen.below(doc.size())] = kDamage[gen.below(kDamage.size())];
    expect_same(damaged);
    expect_same(doc.substr(0, gen.below(doc.size())));
  }
}

// A text longer than a piece goes out in several, a string longer than a piece in one.
TEST(JsonDocument, PiecesOfALongText) {
  // Each object is changed by writing, the escape to raw UTF-8 and 1.50 to 1.5, so copying the
  // input through would not pass.
  std::string doc = "[";
  for (int i = 0; i < 3000; ++i) doc += "{\"n\":" + std::to_string(i) + ",\"s\":\"caf\\u00e9\",\"d\":1.50},";
  doc += "\"" + std::string(100'000, 'x') + "\"]";
  const auto parsed = Document::parse(doc);
  ASSERT_TRUE(parsed);
  Collect collect;
  ASSERT_TRUE(write_canonical(*parsed, collect));
  // Only a lower bound, which leaves the size of a piece free to change.
  EXPECT_GT(collect.pieces, 3u);
  EXPECT_EQ(collect.text, testing::canonical_by_value(doc));
}

}  // namespace
}  // namespace varnel::json
