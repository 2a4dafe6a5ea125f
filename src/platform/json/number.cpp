#include "platform/json/number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace varnel::json {
namespace {

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Length of the run of ASCII digits starting at `i`.
std::size_t digit_run(std::string_view s, std::size_t i) noexcept {
  std::size_t j = i;
  while (j < s.size() && is_digit(s[j])) ++j;
  return j - i;
}

// The digits of an integer literal -?(0|[1-9][0-9]*) and whether it is negative; nothing for any
// other text (fractions and exponents included).
struct IntegerLiteral {
  bool negative;
  std::string_view digits;
};

std::optional<IntegerLiteral> integer_literal(std::string_view text) noexcept {
  const bool negative = !text.empty() && text.front() == '-';
  std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digit_run(digits, 0) != digits.size()) return std::nullopt;
  if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
  return IntegerLiteral{negative, digits};
}

// Decimal exponent of the first significant digit of a number literal (the e in d.ddd x 10^e),
// saturated far beyond the double range; nothing when every digit is zero.
std::optional<long long> leading_exponent(std::string_view text) noexcept {
  constexpr long long kSaturate = 1'000'000'000;
  std::size_t i = text.front() == '-' ? 1 : 0;
  const std::size_t int_len = digit_run(text, i);
  const std::size_t int_begin = i;
  i += int_len;
  std::size_t frac_begin = i, frac_len = 0;
  if (i < text.size() && text[i] == '.') {
    frac_begin = i + 1;
    frac_len = digit_run(text, frac_begin);
    i = frac_begin + frac_len;
  }
  long long exp = 0;
  if (i < text.size()) {  // 'e' or 'E'
    ++i;
    bool neg = false;
    if (text[i] == '+' || text[i] == '-') neg = text[i++] == '-';
    for (; i < text.size(); ++i) exp = std::min(kSaturate, exp * 10 + (text[i] - '0'));
    if (neg) exp = -exp;
  }
  for (std::size_t k = 0; k < int_len; ++k)
    if (text[int_begin + k] != '0') return static_cast<long long>(int_len - 1 - k) + exp;
  for (std::size_t k = 0; k < frac_len; ++k)
    if (text[frac_begin + k] != '0') return -static_cast<long long>(k + 1) + exp;
  return std::nullopt;
}

// A finite double's shortest round-trip digits: value = 0.digits x 10^point (ECMAScript's k and n).
struct Shortest {
  bool negative = false;
  char digits[20] = {};
  int count = 0;  // k
  int point = 0;  // n
};

Shortest decompose(double d) noexcept {
  Shortest s;
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    s.negative = true;
    ++p;
  }
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') s.digits[s.count++] = *p;
  // The exponent: "e+29", "e-07".
  ++p;
  const bool negative_exp = *p == '-';
  int exp = 0;
  for (++p; p < r.ptr; ++p) exp = exp * 10 + (*p - '0');
  s.point = (negative_exp ? -exp : exp) + 1;
  return s;
}

void append_zeros(std::string& out, int n) { out.append(static_cast<std::size_t>(n), '0'); }

void append_exponent(std::string& out, int e, bool plus_sign) {
  if (e < 0) {
    out += '-';
    e = -e;
  } else if (plus_sign) {
    out += '+';
  }
  out += std::to_string(e);
}

// Digits with a point after the first `n` (0 < n < count).
void append_split(std::string& out, const Shortest& s, int n) {
  out.append(s.digits, static_cast<std::size_t>(n));
  out += '.';
  out.append(s.digits + n, static_cast<std::size_t>(s.count - n));
}

void append_scientific(std::string& out, const Shortest& s, bool plus_sign) {
  out += s.digits[0];
  if (s.count > 1) {
    out += '.';
    out.append(s.digits + 1, static_cast<std::size_t>(s.count - 1));
  }
  out += 'e';
  append_exponent(out, s.point - 1, plus_sign);
}

}  // namespace

bool is_number_literal(std::string_view text) noexcept {
  std::size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  if (i == text.size()) return false;
  if (text[i] == '0') {
    ++i;
  } else {
    const std::size_t n = digit_run(text, i);
    if (n == 0) return false;
    i += n;
  }
  if (i < text.size() && text[i] == '.') {
    const std::size_t n = digit_run(text, ++i);
    if (n == 0) return false;
    i += n;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t n = digit_run(text, i);
    if (n == 0) return false;
    i += n;
  }
  return i == text.size();
}

std::optional<double> to_double(std::string_view text) noexcept {
  if (!is_number_literal(text)) return std::nullopt;
  double d = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
  if (r.ec == std::errc() && r.ptr == text.data() + text.size()) return d;
  if (r.ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: the leading digit's exponent tells overflow (huge) from underflow (tiny).
  const bool negative = text.front() == '-';
  const std::optional<long long> e = leading_exponent(text);
  if (e && *e > 0)
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  return negative ? -0.0 : 0.0;
}

std::optional<std::uint64_t> as_u64(std::string_view text) noexcept {
  const auto lit = integer_literal(text);
  if (!lit || lit->negative) return std::nullopt;
  const auto v = parse_decimal_digits(lit->digits, std::numeric_limits<std::uint64_t>::max());
  if (!v) return std::nullopt;
  return static_cast<std::uint64_t>(*v);
}

std::optional<std::int64_t> as_i64(std::string_view text) noexcept {
  const auto lit = integer_literal(text);
  if (!lit) return std::nullopt;
  constexpr u128 kMaxMagnitude = u128{1} << 63;
  const auto v = parse_decimal_digits(lit->digits, lit->negative ? kMaxMagnitude : kMaxMagnitude - 1);
  if (!v) return std::nullopt;
  if (!lit->negative) return static_cast<std::int64_t>(*v);
  if (*v == kMaxMagnitude) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(*v);
}

std::optional<u128> as_u128(std::string_view text) noexcept {
  const auto lit = integer_literal(text);
  if (!lit || lit->negative) return std::nullopt;
  return parse_decimal_digits(lit->digits, kU128Max);
}

std::optional<i128> as_i128(std::string_view text) noexcept {
  const auto lit = integer_literal(text);
  if (!lit) return std::nullopt;
  constexpr u128 kMaxMagnitude = u128{1} << 127;
  const auto v = parse_decimal_digits(lit->digits, lit->negative ? kMaxMagnitude : kMaxMagnitude - 1);
  if (!v) return std::nullopt;
  if (!lit->negative) return static_cast<i128>(*v);
  if (*v == kMaxMagnitude) return kI128Min;
  return -static_cast<i128>(*v);
}

std::string format_ecmascript(double d) {
  if (d == 0) return "0";
  const Shortest s = decompose(d);
  const int k = s.count, n = s.point;
  std::string out;
  if (s.negative) out += '-';
  if (k <= n && n <= 21) {
    out.append(s.digits, static_cast<std::size_t>(k));
    append_zeros(out, n - k);
  } else if (0 < n && n <= 21) {
    append_split(out, s, n);
  } else if (-6 < n && n <= 0) {
    out += "0.";
    append_zeros(out, -n);
    out.append(s.digits, static_cast<std::size_t>(k));
  } else {
    append_scientific(out, s, true);
  }
  return out;
}

std::string format_shortest(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";
  const Shortest s = decompose(d);
  const int k = s.count, n = s.point;
  std::string out;
  if (s.negative) out += '-';
  if (k <= n && n <= 16) {
    out.append(s.digits, static_cast<std::size_t>(k));
    append_zeros(out, n - k);
    out += ".0";
  } else if (0 < n && n <= 16) {
    append_split(out, s, n);
  } else if (-5 < n && n <= 0) {
    out += "0.";
    append_zeros(out, -n);
    out.append(s.digits, static_cast<std::size_t>(k));
  } else {
    append_scientific(out, s, false);
  }
  return out;
}

std::string format_plain(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  if (d == 0) return std::signbit(d) ? "-0" : "0";
  const Shortest s = decompose(d);
  const int k = s.count, n = s.point;
  std::string out;
  if (s.negative) out += '-';
  if (n <= 0) {
    out += "0.";
    append_zeros(out, -n);
    out.append(s.digits, static_cast<std::size_t>(k));
  } else if (n < k) {
    append_split(out, s, n);
  } else {
    out.append(s.digits, static_cast<std::size_t>(k));
    append_zeros(out, n - k);
  }
  return out;
}

}  // namespace varnel::json
