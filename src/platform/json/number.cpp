// Number helpers over a JSON number's exact decimal text: the literal grammar, exact integer classes, the nearest
// double, and the ECMAScript, canonical (RFC 8785), shortest and plain forms.

#include "platform/json/number.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "platform/json/byte_runs.h"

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

// The significant digits a double needs (17) and a little more: the length of the fixed-length copies.
constexpr int kDigitCopy = 20;

// A finite double's shortest round-trip digits: value = 0.digits x 10^point (ECMAScript's k and n).
struct Shortest {
  bool negative = false;
  char digits[40];  // at most 17 used; the rest lets put_digits copy a fixed length
  int count = 0;    // k
  int point = 0;    // n
};

Shortest decompose(double d) noexcept {
  Shortest s;
  char buf[40];
  const char* const end = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific).ptr;
  const char* p = buf;
  if (*p == '-') {
    s.negative = true;
    ++p;
  }
  // "d.ddde+29", "de-07": the digits around the point, then the exponent (of at most three digits).
  const char* e = end - 3;
  while (*e != 'e') --e;
  s.digits[0] = *p;
  s.count = e - p > 2 ? static_cast<int>(e - p - 1) : 1;
  std::memcpy(s.digits + 1, p + 2, kDigitCopy - 1);  // within buf; digits past the count are ignored
  int exp = 0;
  std::from_chars(e + 2, end, exp);
  s.point = (e[1] == '-' ? -exp : exp) + 1;
  return s;
}

// What one pass over a number literal learns. Its significant digits are kept when there are at
// most 15 of them (trailing zeros dropped): a decimal of 15 digits always survives the trip through a
// double, so well inside the range of normal doubles those digits are the shortest round-trip digits
// of its nearest double and no conversion is needed.
struct LiteralScan {
  bool valid = false;
  bool plain_integer = false;  // no fraction, no exponent
  bool short_digits = true;    // at most 15 significant digits
  int integer_digits = 0;
  long long point = 0;  // the value is 0.digits x 10^point
  Shortest digits;      // sign, and the digits when short; count 0 for zero only
};

LiteralScan scan_literal(std::string_view text) noexcept {
  constexpr long long kMaxDigits = 15;
  constexpr long long kSaturate = 1'000'000'000;
  LiteralScan r;
  const char* p = text.data();
  const char* const end = p + text.size();
  const auto digit_run = [&] {
    p = detail::skip_digits(p, end);
    while (p != end && is_digit(*p)) ++p;
  };
  if (p != end && *p == '-') {
    r.digits.negative = true;
    ++p;
  }
  const char* const int_begin = p;
  if (p == end || !is_digit(*p)) return r;
  if (*p == '0')
    ++p;
  else
    digit_run();
  const char* const int_end = p;
  const char* frac_begin = p;
  const char* frac_end = p;
  if (p != end && *p == '.') {
    frac_begin = ++p;
    digit_run();
    if (p == frac_begin) return r;
    frac_end = p;
  }
  long long exp = 0;
  const bool has_exp = p != end && (*p == 'e' || *p == 'E');
  if (has_exp) {
    ++p;
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    if (p == end || !is_digit(*p)) return r;
    for (; p != end && is_digit(*p); ++p) exp = std::min(kSaturate, exp * 10 + (*p - '0'));
    if (negative) exp = -exp;
  }
  if (p != end) return r;
  r.valid = true;
  r.plain_integer = frac_begin == frac_end && !has_exp;
  r.integer_digits = static_cast<int>(std::min<std::ptrdiff_t>(int_end - int_begin, 1 << 30));

  // The significant digits run from the first non-zero digit to the last, across the point.
  const char* first = int_begin;
  while (first != int_end && *first == '0') ++first;
  const bool first_in_fraction = first == int_end;
  if (first_in_fraction) {
    first = frac_begin;
    while (first != frac_end && *first == '0') ++first;
    if (first == frac_end) return r;  // zero
  }
  const char* last = frac_end;
  while (last != frac_begin && last[-1] == '0') --last;
  const bool last_in_fraction = last != frac_begin;
  if (!last_in_fraction) {
    last = int_end;
    while (last[-1] == '0') --last;
  }
  const long long count =
      first_in_fraction || !last_in_fraction ? last - first : (int_end - first) + (last - frac_begin);
  r.point = (first_in_fraction ? -(first - frac_begin) : int_end - first) + exp;
  if (count > kMaxDigits) {
    r.short_digits = false;
    r.digits.count = 1;  // not zero
    return r;
  }
  char* out = r.digits.digits;
  if (first_in_fraction || !last_in_fraction) {
    out = std::copy(first, last, out);
  } else {
    out = std::copy(first, int_end, out);
    out = std::copy(frac_begin, last, out);
  }
  r.digits.count = static_cast<int>(out - r.digits.digits);
  return r;
}

// Writers into a buffer: `p` is where the next byte goes; each returns the byte after what it wrote.
char* put_zeros(char* p, int n) noexcept {
  for (; n > 0; --n) *p++ = '0';
  return p;
}

// `digits` points into Shortest::digits and `p` into a NumberText, both with room for a fixed-length
// copy, which is cheaper than a copy of `n` bytes.
char* put_digits(char* p, const char* digits, int n) noexcept {
  std::memcpy(p, digits, kDigitCopy);
  return p + n;
}

// ECMAScript Number::toString of the value 0.digits x 10^point into a NumberText.
char* put_ecmascript(char* p, const Shortest& s) noexcept {
  const int k = s.count, n = s.point;
  if (s.negative) *p++ = '-';
  if (k <= n && n <= 21) return put_zeros(put_digits(p, s.digits, k), n - k);
  if (0 < n && n <= 21) {
    p = put_digits(p, s.digits, n);
    *p++ = '.';
    return put_digits(p, s.digits + n, k - n);
  }
  if (-6 < n && n <= 0) {
    *p++ = '0';
    *p++ = '.';
    return put_digits(put_zeros(p, -n), s.digits, k);
  }
  *p++ = s.digits[0];
  if (k > 1) {
    *p++ = '.';
    p = put_digits(p, s.digits + 1, k - 1);
  }
  *p++ = 'e';
  const int e = n - 1;
  *p++ = e < 0 ? '-' : '+';
  return std::to_chars(p, p + 4, e < 0 ? -e : e).ptr;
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
  if (e && *e > 0) return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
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
  NumberText text;
  return std::string(text.bytes, put_ecmascript(text.bytes, decompose(d)));
}

std::expected<std::string_view, NumberFault> canonical_number(std::string_view text, NumberText& buffer) noexcept {
  constexpr long long kSafePoint = 300;  // far from both ends of the normal doubles
  LiteralScan scan = scan_literal(text);
  if (!scan.valid) return std::unexpected(NumberFault::NotANumber);
  if (scan.digits.count == 0) return std::string_view("0");  // every zero, -0 included
  if (scan.plain_integer && static_cast<std::size_t>(scan.integer_digits) <= kMaxExactIntegerDigits) return text;
  if (scan.short_digits && scan.point >= -kSafePoint && scan.point <= kSafePoint) {
    scan.digits.point = static_cast<int>(scan.point);
  } else {
    double d = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), d, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Beyond the doubles: overflow when the first significant digit stands before the point.
      if (scan.point > 1) return std::unexpected(NumberFault::NonFinite);
      return std::string_view("0");
    }
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::unexpected(NumberFault::NotANumber);
    if (!std::isfinite(d)) return std::unexpected(NumberFault::NonFinite);
    scan.digits = decompose(d);
  }
  buffer.size = static_cast<std::size_t>(put_ecmascript(buffer.bytes, scan.digits) - buffer.bytes);
  return std::string_view(buffer.bytes, buffer.size);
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
