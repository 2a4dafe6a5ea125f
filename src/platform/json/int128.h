#pragma once
// 128-bit integers and their decimal text. They live with the JSON library, the lowest that uses them
// (its number helpers read 128-bit literals); the decimal-string readers and the records above it
// include them from here.

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

inline constexpr u128 kU128Max = ~u128{0};
inline constexpr i128 kI128Max = static_cast<i128>(kU128Max >> 1);
inline constexpr i128 kI128Min = -kI128Max - 1;

// Plain decimal text: digits only, no sign, no leading zeros, "0" for zero.
inline std::string to_decimal(u128 v) {
  char buf[40];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return std::string(p, buf + sizeof buf);
}

inline std::string to_decimal(i128 v) {
  if (v >= 0) return to_decimal(static_cast<u128>(v));
  return "-" + to_decimal(static_cast<u128>(0) - static_cast<u128>(v));
}

// The value of a non-empty run of ASCII digits (leading zeros allowed), or nothing when the text is
// empty, holds another byte, or exceeds `max`.
inline std::optional<u128> parse_decimal_digits(std::string_view digits, u128 max = kU128Max) {
  if (digits.empty()) return std::nullopt;
  u128 v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const unsigned d = static_cast<unsigned>(c - '0');
    if (v > (max - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

}  // namespace varnel
