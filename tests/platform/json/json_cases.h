/*
 * Supplies shared JSON test data and the reference result that other paths are measured against.
 * canonical_by_value parses a text to a Value and writes it in canonical form, folding an error of
 * either step into the returned string, so that success and failure compare alike. The two tables
 * hold texts with the reader's expected message and numbers with their canonical form. All
 * functions are inline, so several test sources can include the header.
 */
#pragma once
// What more than one JSON test uses: the reader's messages and positions, canonical numbers, and the
// canonical text of a text by the Value path.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/reader.h"
#include "platform/json/writer.h"

namespace varnel::json::testing {

// The canonical text of what parse reads from `text`, or the error of either step.
inline std::string canonical_by_value(std::string_view text) {
  // The prefix tells which step failed. Parsing comes first, so a malformed text gives a parse
  // error, while a number such as 1e400 that is well formed but too large for a double can fail at
  // either step.
  const auto v = parse(text);
  if (!v) return "parse error: " + v.error().to_string();
  const auto out = write_canonical(*v);
  return out ? *out : "write error: " + out.error().message;
}

// The input is a std::string compared by bytes, so it may hold invalid UTF-8.
struct ReaderCase {
  std::string input;
  std::string expected;  // the error text both readers give, or "ok"
};

// Both readers give these; the columns are the positions this reader reports.
inline std::vector<ReaderCase> reader_cases() {
  return {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"   ", "EOF while parsing a value at line 1 column 3"},
      {" \n ", "EOF while parsing a value at line 2 column 1"},
      {"[", "EOF while parsing a list at line 1 column 1"},
      {"[1,", "EOF while parsing a value at line 1 column 3"},
      {"[1", "EOF while parsing a list at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[\n1,\n]", "trailing comma at line 3 column 1"},
      {"[,1]", "expected value at line 1 column 2"},
      {"{", "EOF while parsing an object at line 1 column 1"},
      {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
      {"{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
      {"{\"a\":1,", "EOF while parsing a value at line 1 column 7"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{1", "key must be a string at line 1 column 2"},
      {"{,}", "key must be a string at line 1 column 2"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":1 \"b\"", "expected `,` or `}` at line 1 column 8"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"nulx", "expected ident at line 1 column 4"},
      {"[true, fals]", "expected ident at line 1 column 12"},
      {"+1", "expected value at line 1 column 1"},
      {".5", "expected value at line 1 column 1"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"01", "invalid number at line 1 column 2"},
      {"-01", "invalid number at line 1 column 3"},
      {"1.", "invalid number at line 1 column 2"},
      {"1.x", "invalid number at line 1 column 3"},
      {"1e", "invalid number at line 1 column 2"},
      {"1e+", "invalid number at line 1 column 3"},
      {"[1E-x]", "invalid number at line 1 column 5"},
      {"-", "invalid number at line 1 column 1"},
      {"-x", "invalid number at line 1 column 2"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"\\", "EOF while parsing a string at line 1 column 2"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"\"\\u12", "EOF while parsing a string at line 1 column 5"},
      {"\"a\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      // A line feed inside a string is the wrong byte and also starts the next line.
      {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"\"\xFF\"", "invalid unicode code point at line 1 column 2"},
      {"\"\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xC3(\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xE0\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 3"},
      {"\"\xF0\x9F\x98\"", "invalid unicode code point at line 1 column 5"},
      {"\"\xC3", "EOF while parsing a string at line 1 column 2"},
      {"\"\\uDC00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\"\\uD800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800\\uD800\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\uD800x\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\uD800\\n\"", "unexpected end of hex escape at line 1 column 9"},
      {"\"\\uD800", "EOF while parsing a string at line 1 column 7"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"[1]\n\n  x", "trailing characters at line 3 column 3"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"{} \n\r\t\n", "ok"},
  };
}

// Number texts and their canonical text.
inline std::vector<std::pair<std::string, std::string>> canonical_number_cases() {
  // Numbers are read as doubles and written with the fewest digits that read back the same:
  // 9007199254740993 is 2^53 + 1, which no double holds, so it becomes 2^53. Plain notation runs
  // from 0.000001 up to below 1e21; outside that an exponent is used, with a plus sign when
  // positive. The sign of zero is dropped, and 1e-400 underflows to 0 without an error. 5e-324 and
  // 1.7976931348623157e308 are the smallest and largest positive doubles.
  return {
      {"1.0", "1"},
      {"1.50", "1.5"},
      {"-0", "0"},
      {"-0.0", "0"},
      {"1e2", "100"},
      {"100", "100"},
      {"0.1", "0.1"},
      {"0.000001", "0.000001"},
      {"0.0000001", "1e-7"},
      {"1e20", "100000000000000000000"},
      {"1e21", "1e+21"},
      {"-1e21", "-1e+21"},
      {"9007199254740993", "9007199254740992"},
      {"12345678901234567890", "12345678901234567000"},
      {"123456789012345678901234567890", "1.2345678901234568e+29"},
      {"-1.5e-10", "-1.5e-10"},
      {"1e-400", "0"},
      {"-999999999999999", "-999999999999999"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
      {"123e-20", "1.23e-18"},
      {"0.000001234", "0.000001234"},
  };
}

}  // namespace varnel::json::testing
