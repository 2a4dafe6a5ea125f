#pragma once
// Fixed decimals: decimal quantities carried as JSON strings ("-12.50"), split and compared as text so
// that no precision is ever lost. Negative zero is a value of its own, below zero.

#include <compare>
#include <string_view>

#include "schemas/runtime/messages.h"

namespace varnel::schemas {

inline constexpr std::string_view kDecimalNoPoint = "fixed decimal requires decimal point";
inline constexpr std::string_view kDecimalInvalidCharacters = "fixed decimal contains invalid characters";
inline constexpr std::string_view kDecimalLeadingZero = "fixed decimal has a leading zero";
inline constexpr std::string_view kDecimalExceedsScale = "fixed decimal exceeds scale";
inline constexpr std::string_view kDecimalBelowMinimum = "fixed decimal is below minimum";
inline constexpr std::string_view kDecimalExceedsMaximum = "fixed decimal exceeds maximum";

// Whether every byte is an ASCII digit (true for the empty text).
bool all_ascii_digits(std::string_view s) noexcept;

// Views into the text that was split.
struct DecimalParts {
  bool negative = false;
  std::string_view integer;
  std::string_view fraction;
};

// An optional "-", digits, ".", digits; no leading zero in an integer part of two or more digits.
Read<DecimalParts> lorim_decimal_parts(std::string_view text);
// Exact comparison; the split message of the first text that does not split (the left one first).
Read<std::strong_ordering> lorim_decimal_cmp(std::string_view a, std::string_view b);
std::strong_ordering lorim_decimal_cmp(const DecimalParts& a, const DecimalParts& b) noexcept;
// At most 9 fraction digits, within -1000000000.000000000 and 1000000000.000000000 inclusive.
CheckResult lorim_validate_fixed_decimal(std::string_view text);

}  // namespace varnel::schemas
