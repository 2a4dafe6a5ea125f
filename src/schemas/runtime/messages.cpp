// The reading messages of generated records: how a found value is described, and the invalid type, value
// and length, unknown, duplicate and missing field and unknown variant messages.

#include "schemas/runtime/messages.h"

#include <cmath>
#include <optional>

#include "platform/json/number.h"
#include "platform/unicode.h"

namespace varnel::schemas::msg {
namespace {

// A number among held members, as the buffering reader classifies it.
std::string held_number(const std::string& text) {
  // An empty optional never equals 0, so a text such as "-0.5" that as_i64 does not take goes on
  // to the floating-point branch.
  if (text.starts_with("-0") && json::as_i64(text) == 0) return "floating point `-0.0`";  // -0 is no integer
  if (auto i = json::as_i64(text)) return "integer `" + std::to_string(*i) + "`";
  // Reached for integers above the signed range, such as 9223372036854775808.
  if (auto u = json::as_u64(text)) return "integer `" + std::to_string(*u) + "`";
  const double d = json::to_double(text).value_or(0.0);
  std::string shown = json::format_plain(d);
  // Marks a whole value as floating point: a double shown as "100" becomes "100.0". Infinities and
  // NaN are left as they are.
  if (std::isfinite(d) && shown.find('.') == std::string::npos) shown += ".0";
  return "floating point `" + shown + "`";
}

}  // namespace

// `src` matters for numbers alone, and it is not passed on to anything nested, since arrays and
// objects are named only by kind.
std::string found(const json::Value& v, Source src) {
  switch (v.kind()) {
    case json::Kind::Null: return "null";
    case json::Kind::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Kind::Number: return src == Source::Held ? held_number(v.number_text()) : "number";
    case json::Kind::String: return "string " + unicode::quoted(v.as_string());
    case json::Kind::Array: return "sequence";
    case json::Kind::Object: return "map";
  }
  // The switch has no default, so a compiler can warn when a Kind is added; this return serves a
  // value outside the enumerators.
  return "map";
}

std::string invalid_type(const json::Value& v, Source src, std::string_view expected) {
  return invalid_type(found(v, src), expected);
}

std::string invalid_type(std::string_view found_words, std::string_view expected) {
  std::string s = "invalid type: ";
  s.append(found_words).append(", expected ").append(expected);
  return s;
}

std::string invalid_value(std::string_view found_words, std::string_view expected) {
  std::string s = "invalid value: ";
  s.append(found_words).append(", expected ").append(expected);
  return s;
}

// `n` is whatever count the caller blames: too_long passes the array's full length,
// invalid_length_at the position of a missing member.
std::string invalid_length(std::size_t n, std::string_view expected) {
  std::string s = "invalid length " + std::to_string(n) + ", expected ";
  s.append(expected);
  return s;
}

// An empty list gives an empty string, so unknown_field and unknown_variant deal with that case
// before calling this.
std::string name_list(std::span<const std::string_view> names) {
  std::string s;
  if (names.size() >= 3) s = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) s += names.size() == 2 ? " or " : ", ";
    s.append("`").append(names[i]).append("`");
  }
  return s;
}

std::string unknown_field(std::string_view name, std::span<const std::string_view> declared) {
  std::string s = "unknown field `";
  s.append(name).append("`, ");
  // Without this case the message would end in a bare "expected ". With `a` and `b` declared, the
  // name `x` gives "unknown field `x`, expected `a` or `b`".
  if (declared.empty()) return s + "there are no fields";
  return s + "expected " + name_list(declared);
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> declared) {
  std::string s = "unknown variant `";
  s.append(name).append("`, ");
  if (declared.empty()) return s + "there are no variants";
  return s + "expected " + name_list(declared);
}

std::string duplicate_field(std::string_view name) {
  std::string s = "duplicate field `";
  // append returns a reference to the local string, but the function returns by value, so the
  // caller gets its own copy.
  return s.append(name).append("`");
}

std::string missing_field(std::string_view name) {
  std::string s = "missing field `";
  return s.append(name).append("`");
}

std::string with_elements(std::string_view base, std::size_t n) {
  std::string s(base);
  // Only exactly 1 takes the singular; zero reads "with 0 elements".
  return s + (n == 1 ? " with 1 element" : " with " + std::to_string(n) + " elements");
}

std::string in_sequence(std::size_t n) {
  return n == 1 ? "1 element in sequence" : std::to_string(n) + " elements in sequence";
}

}  // namespace varnel::schemas::msg
