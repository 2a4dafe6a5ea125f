// The member codecs' out-of-line code: unit variants read by name, integers wider than an i64,
// and doubles read and written as JSON numbers.

#include "schemas/runtime/codec.h"

#include <cmath>

#include "platform/json/number.h"

namespace varnel::schemas {
namespace detail {

std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) noexcept {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return i;
  }
  return std::nullopt;
}

Read<std::size_t> unit_variant_from_name(std::string_view name, std::span<const std::string_view> names) {
  if (auto i = find_name(names, name)) return *i;
  return std::unexpected(msg::unknown_variant(name, names));
}

Read<std::size_t> read_unit_variant(json::Value&& v, Source src, std::span<const std::string_view> names) {
  if (v.is_string()) return unit_variant_from_name(v.as_string(), names);
  if (!v.is_object()) return std::unexpected(msg::invalid_type(v, src, expecting::kStringOrMap));
  const json::Object& members = v.as_object();
  if (members.size() != 1) return std::unexpected(msg::invalid_value("map", expecting::kSingleKeyMap));
  // The name is matched before the attached value is looked at.
  Read<std::size_t> i = unit_variant_from_name(members.front().name, names);
  if (!i) return i;
  const json::Value& attached = members.front().value;
  const bool unit = attached.is_null() || (src == Source::Held && attached.is_object() && attached.as_object().empty());
  if (!unit) return std::unexpected(msg::invalid_type(attached, src, expecting::kUnit));
  return i;
}

std::optional<WideInteger> wide_integer(const std::string& text) noexcept {
  if (auto u = json::as_u64(text)) return WideInteger{false, *u};
  if (text == "-0") return std::nullopt;
  if (auto i = json::as_i64(text)) {
    // Negative here: the magnitude of the minimum does not fit an i64, so build it unsigned.
    return WideInteger{true, static_cast<std::uint64_t>(-(*i + 1)) + 1};
  }
  return std::nullopt;
}

std::string integer_words(const WideInteger& w) {
  return std::string("integer `") + (w.negative ? "-" : "") + std::to_string(w.magnitude) + "`";
}

}  // namespace detail

namespace codec {

Read<double> number::read_double(const json::Value& v, Source src) {
  if (!v.is_number()) return std::unexpected(msg::invalid_type(v, src, "f64"));
  std::optional<double> d = json::to_double(v.number_text());
  if (!d) return std::unexpected(msg::invalid_type(v, src, "f64"));
  return *d;
}

json::Value number::write_double(double d) {
  if (!std::isfinite(d)) return json::Value();
  return json::Value::number(json::format_shortest(d));
}

}  // namespace codec
}  // namespace varnel::schemas
