#pragma once
// The reading messages of generated records. Their words reach users and decide verdicts, so every one
// is built here and nowhere else.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace varnel::schemas {

// A read error, a failed check or a failed writer: the message text is the whole error.
template <class T>
using Read = std::expected<T, std::string>;
using Written = Read<json::Value>;
using CheckResult = std::expected<void, std::string>;

// Where a value being read comes from. A tagged union holds back the members of its variant until the
// tag is known; values read from those held members (and everything nested in them) describe integers
// by their digits, accept `{}` as a unit value and report surplus array elements "in sequence".
enum class Source : std::uint8_t { Direct, Held };

namespace expecting {
inline constexpr std::string_view kString = "a string";
inline constexpr std::string_view kBoolean = "a boolean";
inline constexpr std::string_view kSequence = "a sequence";
inline constexpr std::string_view kStringOrMap = "string or map";
inline constexpr std::string_view kUnit = "unit";
inline constexpr std::string_view kSingleKeyMap = "map with a single key";
inline constexpr std::string_view kVariantIdentifier = "variant identifier";
inline constexpr std::string_view kFewerElements = "fewer elements in array";
}  // namespace expecting

inline constexpr std::string_view kEmptyList = "list must contain at least one item";

namespace msg {

// How a value met is described: "null", "boolean `true`", "number" (from a held member: "integer `5`"
// for an integer within 64 bits, else "floating point `1.5`"), "string" and its quoted form,
// "sequence", "map".
std::string found(const json::Value& v, Source src);

std::string invalid_type(const json::Value& v, Source src, std::string_view expected);
std::string invalid_type(std::string_view found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string unknown_field(std::string_view name, std::span<const std::string_view> declared);
std::string unknown_variant(std::string_view name, std::span<const std::string_view> declared);
std::string duplicate_field(std::string_view name);
std::string missing_field(std::string_view name);

// `a`; `a` or `b`; one of `a`, `b`, `c`.
std::string name_list(std::span<const std::string_view> names);
// "<base> with 1 element" / "<base> with <n> elements".
std::string with_elements(std::string_view base, std::size_t n);
// "1 element in sequence" / "<n> elements in sequence".
std::string in_sequence(std::size_t n);

}  // namespace msg
}  // namespace varnel::schemas
