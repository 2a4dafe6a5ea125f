#pragma once
// Number helpers over a JSON number's exact decimal text.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/int128.h"

namespace varnel::json {

// Whether `text` is a JSON number literal: -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
bool is_number_literal(std::string_view text) noexcept;

// The nearest IEEE 754 double, ties to even; a magnitude beyond the double range gives +/-infinity and
// one below the smallest subnormal gives a signed zero. Nothing when `text` is not a number literal.
std::optional<double> to_double(std::string_view text) noexcept;

// Exact integer classes of a literal without fraction or exponent. as_u64/as_u128 refuse every
// negative literal, -0 included; as_i64/as_i128 read -0 as 0.
std::optional<std::uint64_t> as_u64(std::string_view text) noexcept;
std::optional<std::int64_t> as_i64(std::string_view text) noexcept;
std::optional<u128> as_u128(std::string_view text) noexcept;
std::optional<i128> as_i128(std::string_view text) noexcept;

// Finite doubles only. ECMAScript Number::toString: the shortest round-trip digits, plain up to
// 1e21, exponent form ("1e+21", "1e-7") beyond; both zeros as "0".
std::string format_ecmascript(double d);

// Room for any number text format_ecmascript writes (at most 25 bytes: "-0.000001" and 17 digits),
// and for the fixed-length copies that write it.
struct NumberText {
  char bytes[48];
  std::size_t size = 0;
};

enum class NumberFault : std::uint8_t {
  NotANumber,  // the text is not a JSON number literal
  NonFinite,   // its nearest double is infinite
};

// Integer literals of at most this many digits, -0 aside, are their own canonical text: a double
// holds them exactly and ECMAScript writes them back unchanged.
inline constexpr std::size_t kMaxExactIntegerDigits = 15;

// The canonical JSON (RFC 8785) text of a number literal: its nearest double as format_ecmascript
// writes it. The result views `text` itself when that is already canonical (an integer of at most
// kMaxExactIntegerDigits digits other than -0), else `buffer`.
std::expected<std::string_view, NumberFault> canonical_number(std::string_view text, NumberText& buffer) noexcept;
// The JSON writer's shortest form: always a fraction or an exponent ("1.0", "1.5", "1e16", "1e-7").
std::string format_shortest(double d);
// The shortest round-trip digits in plain decimal notation, never an exponent ("1", "0.0000001",
// "100000000000000000000"); non-finite values as "inf", "-inf", "NaN".
std::string format_plain(double d);

}  // namespace varnel::json
