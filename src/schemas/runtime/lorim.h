#pragma once
// Operand paths, list keys and the Lorim ordering that sort checks and comparison invariants use.
//
// The ordering is NOT transitive across kinds of text (a fixed decimal, a digit string and any other
// text each compare by their own rule, so "10.5" < "9" < "10" < "10.5"). It is only ever applied to
// neighbours; never hand it to std::sort, a std::set or any other algorithm that assumes a strict weak
// order.

#include <compare>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/value.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas {

inline constexpr std::string_view kOrderingScalarTypes = "Lorim ordering requires matching scalar types";
inline constexpr std::string_view kOrderingFloats = "Lorim ordering does not permit floating-point numbers";
inline constexpr std::string_view kSortedPathMissing = "sorted path missing";

using KeyPaths = std::span<const std::string_view>;

// "$" is the value itself; otherwise the path is split at "." and walks object members by exact name.
// None when a step meets a non-object or a missing member, or a piece is "$canonical".
const json::Value* lorim_path_value(const json::Value& value, std::string_view path) noexcept;
// The value at each path, in path order; "$canonical" (alone, or after a path and ".") gives the RFC
// 8785 text of the value reached as a JSON string. None when any path gives none.
std::optional<std::vector<json::Value>> lorim_path_values(const json::Value& element, KeyPaths paths);
// The key as compact JSON text of the array of those values; none when `lorim_path_values` gives none.
std::optional<std::string> lorim_path_key(const json::Value& element, KeyPaths paths);
// The canonical JSON text, or the canonicaliser's message.
Read<std::string> lorim_canonical_identity(const json::Value& value);

// The Lorim ordering of two JSON values, or its failure message.
Read<std::strong_ordering> lorim_compare(const json::Value& a, const json::Value& b);
// Keys compare value by value; when every compared value is equal the shorter key is less.
Read<std::strong_ordering> lorim_compare_keys(std::span<const json::Value> a, std::span<const json::Value> b);
// Whether no element's key is greater than the next element's key; "sorted path missing" when an
// element lacks a key (every key is taken before the first comparison), or the ordering's failure.
Read<bool> lorim_is_sorted(std::span<const json::Value> list, KeyPaths paths);

}  // namespace varnel::schemas
