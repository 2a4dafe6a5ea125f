#pragma once
// 64- and 128-bit unsigned integers carried as JSON strings of decimal digits, because canonical JSON
// keeps integers exact only up to 2^53. The readers also take one leading "+", leading zeros and a plain
// non-negative JSON integer; the writers emit the one plain form, so a value read and written again
// comes out normalised.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/json/int128.h"
#include "platform/json/value.h"

namespace varnel::decimal_string {

inline constexpr const char* kExpectingU64 = "a u64 decimal string or JSON integer";
inline constexpr const char* kExpectingU128 = "a u128 decimal string or JSON integer";

json::Value write_u64(std::uint64_t value);
json::Value write_u128(u128 value);

// The value of a decimal text: one optional leading "+" (not alone), then ASCII digits, leading zeros
// ignored, at most `max`. The reason names the first fault met from the left: "cannot parse integer
// from empty string", "invalid digit found in string" or "number too large to fit in target type".
std::expected<u128, std::string_view> parse_decimal(std::string_view text, u128 max);

// A read error is the message text alone; the enclosing record passes it on unchanged.
std::expected<std::uint64_t, std::string> read_u64(const json::Value& value);
std::expected<u128, std::string> read_u128(const json::Value& value);

}  // namespace varnel::decimal_string
