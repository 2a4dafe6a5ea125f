#include "core/decimal_string.h"

#include <cmath>
#include <optional>

#include "platform/json/number.h"

namespace varnel::decimal_string {
namespace {

constexpr std::string_view kEmpty = "cannot parse integer from empty string";
constexpr std::string_view kInvalidDigit = "invalid digit found in string";
constexpr std::string_view kTooLarge = "number too large to fit in target type";

std::string invalid_type(const std::string& found, const char* expecting) {
  return "invalid type: " + found + ", expected " + expecting;
}

// The description of a number that is not a non-negative integer of the width, in the order of checks:
// negative 64-bit integers, wider integers, then fractions and exponents.
std::expected<u128, std::string> read_number(const std::string& text, bool wide, const char* expecting) {
  if (auto u = json::as_u64(text)) return *u;
  if (auto i = json::as_i64(text)) {
    if (*i == 0) return 0;  // -0
    return std::unexpected(wide ? "expected non-negative u128" : "expected non-negative u64");
  }
  if (auto u = json::as_u128(text)) {
    if (wide) return *u;
    return std::unexpected(invalid_type("integer `" + to_decimal(*u) + "` as u128", expecting));
  }
  if (auto i = json::as_i128(text))
    return std::unexpected(invalid_type("integer `" + to_decimal(*i) + "` as i128", expecting));
  // A fraction, an exponent or an integer beyond 128 bits: named as a float only when the text is one of
  // the double's two standard spellings, otherwise as the map that carries the number's text.
  // Either spelling is shown in the shortest one ("1e16", "1e-7", "1.0").
  const std::optional<double> d = json::to_double(text);
  if (d && std::isfinite(*d)) {
    const std::string shortest = json::format_shortest(*d);
    if (shortest == text || json::format_plain(*d) == text) {
      return std::unexpected(invalid_type("floating point `" + shortest + "`", expecting));
    }
  }
  return std::unexpected(invalid_type("map", expecting));
}

std::expected<u128, std::string> read(const json::Value& value, bool wide) {
  const char* expecting = wide ? kExpectingU128 : kExpectingU64;
  switch (value.kind()) {
    case json::Kind::String: {
      auto v = parse_decimal(value.as_string(), wide ? kU128Max : UINT64_MAX);
      if (!v) return std::unexpected(std::string(v.error()));
      return *v;
    }
    case json::Kind::Number: return read_number(value.number_text(), wide, expecting);
    case json::Kind::Null: return std::unexpected(invalid_type("null", expecting));
    case json::Kind::Bool:
      return std::unexpected(invalid_type(value.as_bool() ? "boolean `true`" : "boolean `false`", expecting));
    case json::Kind::Array: return std::unexpected(invalid_type("sequence", expecting));
    case json::Kind::Object: return std::unexpected(invalid_type("map", expecting));
  }
  return std::unexpected(invalid_type("map", expecting));
}

}  // namespace

std::expected<u128, std::string_view> parse_decimal(std::string_view text, u128 max) {
  if (text.empty()) return std::unexpected(kEmpty);
  if (text.size() > 1 && text.front() == '+') text.remove_prefix(1);
  // Digit by digit: a value that overflows is refused at that digit, before any later bad character.
  u128 v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::unexpected(kInvalidDigit);
    const unsigned d = static_cast<unsigned>(c - '0');
    if (v > (max - d) / 10) return std::unexpected(kTooLarge);
    v = v * 10 + d;
  }
  return v;
}

json::Value write_u64(std::uint64_t value) { return json::Value::string(std::to_string(value)); }
json::Value write_u128(u128 value) { return json::Value::string(to_decimal(value)); }

std::expected<std::uint64_t, std::string> read_u64(const json::Value& value) {
  auto v = read(value, false);
  if (!v) return std::unexpected(std::move(v.error()));
  return static_cast<std::uint64_t>(*v);
}

std::expected<u128, std::string> read_u128(const json::Value& value) { return read(value, true); }

}  // namespace varnel::decimal_string
