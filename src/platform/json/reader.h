#pragma once
// JSON text to JSON value. Two readers share one parser:
//  - parse: the general reader. A member name repeated within an object keeps its first position and
//    its last value; numbers keep their text exactly.
//  - parse_strict: the reader of bytes that decide a verdict. Input above 2 MiB is refused before
//    anything is read, a repeated member name is refused, and an integer literal within the 64-bit
//    ranges is written as the plain text of its value (only -0 changes: it becomes 0).
// Both refuse a 128th level of nesting (127 levels are read) and anything but white space after the
// value. Messages and positions follow the table in reader.cpp. The same parser reads the documents
// of document.h, which are only written out again.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace varnel::json {

struct ParseError {
  std::string message;     // the fault alone, e.g. "EOF while parsing a value"
  std::size_t line = 0;    // 1-based; 0 when the error carries no position
  std::size_t column = 0;  // bytes of that line up to and including the offending byte

  bool has_position() const noexcept { return line != 0; }
  // "<message> at line <line> column <column>", or the message alone when there is no position.
  std::string to_string() const;
};

inline constexpr std::size_t kStrictInputLimit = 2'097'152;
inline constexpr std::size_t kMaxNestingDepth = 127;

std::expected<Value, ParseError> parse(std::string_view text);
std::expected<Value, ParseError> parse_strict(std::string_view bytes);

}  // namespace varnel::json
