// Fixed decimals: splitting the text into sign, integer and fraction, comparing as text, and the scale
// and bounds a fixed decimal member must keep.

#include "schemas/runtime/fixed_decimal.h"

#include <algorithm>
#include <string>

namespace varnel::schemas {
// Splits decimal text into sign and digit runs, then orders and bounds it without converting to a
// number. Validation splits first, then tests the scale, then compares with the two limits. The
// parts are views, so the split text must outlive them.
bool all_ascii_digits(std::string_view s) noexcept {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

// Fractions compare as if the shorter one were padded with "0" to the length of the longer.
std::strong_ordering compare_fractions(std::string_view a, std::string_view b) noexcept {
  // Padding makes "5" equal to "50", and "5" greater than "45".
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const char ca = i < a.size() ? a[i] : '0';
    const char cb = i < b.size() ? b[i] : '0';
    if (ca != cb) return ca <=> cb;
  }
  return std::strong_ordering::equal;
}

std::strong_ordering compare_magnitudes(const DecimalParts& a, const DecimalParts& b) noexcept {
  // A longer integer part is larger only because splitting has refused leading zeros; with equal
  // lengths, text order is numeric order.
  if (a.integer.size() != b.integer.size()) return a.integer.size() <=> b.integer.size();
  if (const int c = a.integer.compare(b.integer); c != 0) return c <=> 0;
  return compare_fractions(a.fraction, b.fraction);
}

constexpr DecimalParts kMinimum{true, "1000000000", "000000000"};
constexpr DecimalParts kMaximum{false, "1000000000", "000000000"};

}  // namespace

Read<DecimalParts> lorim_decimal_parts(std::string_view text) {
  DecimalParts parts;
  if (text.starts_with('-')) {
    parts.negative = true;
    text.remove_prefix(1);
  }
  const std::size_t point = text.find('.');
  if (point == std::string_view::npos) return std::unexpected(std::string(kDecimalNoPoint));
  parts.integer = text.substr(0, point);
  parts.fraction = text.substr(point + 1);
  // Only the first point splits the text, so "1.2.3" leaves "2.3" as the fraction and fails here,
  // as does a second "-".
  if (parts.integer.empty() || parts.fraction.empty() || !all_ascii_digits(parts.integer) ||
      !all_ascii_digits(parts.fraction)) {
    return std::unexpected(std::string(kDecimalInvalidCharacters));
  }
  // A lone zero is allowed: "0.5" passes, "00.5" does not.
  if (parts.integer.size() >= 2 && parts.integer.front() == '0')
    return std::unexpected(std::string(kDecimalLeadingZero));
  return parts;
}

std::strong_ordering lorim_decimal_cmp(const DecimalParts& a, const DecimalParts& b) noexcept {
  if (a.negative != b.negative) return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
  const std::strong_ordering magnitude = compare_magnitudes(a, b);
  // Comparing 0 with the ordering reverses it: for -2.0 and -1.0 the magnitude is greater, so the
  // result is less.
  return a.negative ? 0 <=> magnitude : magnitude;
}

Read<std::strong_ordering> lorim_decimal_cmp(std::string_view a, std::string_view b) {
  Read<DecimalParts> left = lorim_decimal_parts(a);
  if (!left) return std::unexpected(std::move(left.error()));
  Read<DecimalParts> right = lorim_decimal_parts(b);
  if (!right) return std::unexpected(std::move(right.error()));
  return lorim_decimal_cmp(*left, *right);
}

CheckResult lorim_validate_fixed_decimal(std::string_view text) {
  Read<DecimalParts> parts = lorim_decimal_parts(text);
  if (!parts) return std::unexpected(std::move(parts.error()));
  // Written digits count, trailing zeros included, so "1." followed by ten zeros fails.
  if (parts->fraction.size() > 9) return std::unexpected(std::string(kDecimalExceedsScale));
  if (lorim_decimal_cmp(*parts, kMinimum) < 0) return std::unexpected(std::string(kDecimalBelowMinimum));
  // "1000000000.0" equals the limit after padding and passes; "1000000000.000000001" fails.
  if (lorim_decimal_cmp(*parts, kMaximum) > 0) return std::unexpected(std::string(kDecimalExceedsMaximum));
  return {};
}

}  // namespace varnel::schemas
