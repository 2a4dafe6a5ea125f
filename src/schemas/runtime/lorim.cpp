// Operand paths and list keys (with their $canonical forms), and the Lorim ordering of scalars, keys and
// sorted lists.

#include "schemas/runtime/lorim.h"

#include <algorithm>
#include <utility>

#include "core/crypto.h"
#include "platform/json/number.h"
#include "platform/json/writer.h"
#include "schemas/runtime/fixed_decimal.h"

namespace varnel::schemas {
namespace {

// Reads values out of a JSON element by dotted path and orders them by the Lorim rules. A key is
// the list of values at its paths: lorim_is_sorted takes the key of each element first, then
// compares neighbours through lorim_compare_keys, which calls lorim_compare position by position.
// Ordering failures travel as messages, while a path that yields nothing gives nullptr or nullopt,
// so a canonicaliser message is dropped on the key path.
constexpr std::string_view kCanonical = "$canonical";
constexpr std::string_view kCanonicalSuffix = ".$canonical";

bool is_scalar(const json::Value& v) noexcept { return v.is_null() || v.is_bool() || v.is_number() || v.is_string(); }

std::strong_ordering compare_bytes(std::string_view a, std::string_view b) noexcept {
  // char_traits<char> compares as unsigned bytes, a proper prefix first.
  return a.compare(b) <=> 0;
}

// One 64-bit type must hold both numbers, signed being tried first. 5 against 18446744073709551615
// fails the signed try and is ordered as unsigned; a pair that neither type holds is an error.
Read<std::strong_ordering> compare_numbers(const std::string& a, const std::string& b) {
  const auto ia = json::as_i64(a);
  const auto ib = json::as_i64(b);
  if (ia && ib) return *ia <=> *ib;
  const auto ua = json::as_u64(a);
  const auto ub = json::as_u64(b);
  if (ua && ub) return *ua <=> *ub;
  return std::unexpected(std::string(kOrderingFloats));
}

std::strong_ordering compare_strings(std::string_view a, std::string_view b) {
  Read<DecimalParts> da = lorim_decimal_parts(a);
  if (da) {
    if (Read<DecimalParts> db = lorim_decimal_parts(b)) return lorim_decimal_cmp(*da, *db);
  }
  // Length decides before content, so "9" sorts below "10" although its first byte is greater.
  // Leading zeros count towards the length.
  if (all_ascii_digits(a) && all_ascii_digits(b)) {
    if (a.size() != b.size()) return a.size() <=> b.size();
  }
  return compare_bytes(a, b);
}

// Sets `failed` on error but never clears it, so the caller starts it at false and must discard
// the null placeholder returned with it.
json::Value canonical_string(const json::Value& v, bool& failed) {
  Read<std::string> text = lorim_canonical_identity(v);
  if (!text) {
    failed = true;
    return {};
  }
  return json::Value::string(std::move(*text));
}

}  // namespace

const json::Value* lorim_path_value(const json::Value& value, std::string_view path) noexcept {
  // The result points at the caller's value and must not outlive it.
  if (path == "$") return &value;
  const json::Value* current = &value;
  while (true) {
    const std::size_t dot = path.find('.');
    const std::string_view piece = path.substr(0, dot);
    // Tested for each piece, so a member really named "$canonical" cannot be reached by a path.
    if (piece == kCanonical || !current->is_object()) return nullptr;
    current = current->find(piece);
    if (current == nullptr) return nullptr;
    if (dot == std::string_view::npos) return current;
    path.remove_prefix(dot + 1);
  }
}

std::optional<std::vector<json::Value>> lorim_path_values(const json::Value& element, KeyPaths paths) {
  std::vector<json::Value> values;
  values.reserve(paths.size());
  for (std::string_view path : paths) {
    bool failed = false;
    if (path == kCanonical) {
      // The strict size test demands some path before the suffix: "a.$canonical" is 12 characters,
      // and dropping the 11 of the suffix leaves "a".
      values.push_back(canonical_string(element, failed));
    } else if (path.size() > kCanonicalSuffix.size() && path.ends_with(kCanonicalSuffix)) {
      const json::Value* at = lorim_path_value(element, path.substr(0, path.size() - kCanonicalSuffix.size()));
      if (at == nullptr) return std::nullopt;
      values.push_back(canonical_string(*at, failed));
    } else {
      const json::Value* at = lorim_path_value(element, path);
      if (at == nullptr) return std::nullopt;
      values.push_back(*at);
    }
    if (failed) return std::nullopt;
  }
  return values;
}

std::optional<std::string> lorim_path_key(const json::Value& element, KeyPaths paths) {
  std::optional<std::vector<json::Value>> values = lorim_path_values(element, paths);
  if (!values) return std::nullopt;
  // JSON quoting keeps keys apart: the values "a" and "b" never give the same text as the single
  // value "a,b".
  return json::write_compact(json::Value::array(std::move(*values)));
}

Read<std::string> lorim_canonical_identity(const json::Value& value) {
  auto text = crypto::canonical_json(value);
  if (!text) return std::unexpected(text.error().to_string());
  return std::move(*text);
}

Read<std::strong_ordering> lorim_compare(const json::Value& a, const json::Value& b) {
  if (!is_scalar(a) || !is_scalar(b)) return std::unexpected(std::string(kOrderingScalarTypes));
  // Must come before the kind check, which would refuse null against any other scalar.
  if (a.is_null() || b.is_null()) return !a.is_null() <=> !b.is_null();  // null below every scalar
  if (a.kind() != b.kind()) return std::unexpected(std::string(kOrderingScalarTypes));
  switch (a.kind()) {
    case json::Kind::Bool: return a.as_bool() <=> b.as_bool();
    case json::Kind::Number: return compare_numbers(a.number_text(), b.number_text());
    default: return compare_strings(a.as_string(), b.as_string());
  }
}

Read<std::strong_ordering> lorim_compare_keys(std::span<const json::Value> a, std::span<const json::Value> b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    Read<std::strong_ordering> c = lorim_compare(a[i], b[i]);
    // The first difference or failure settles the result, so mismatched types at a later position
    // go unreported.
    if (!c || *c != 0) return c;
  }
  return a.size() <=> b.size();
}

Read<bool> lorim_is_sorted(std::span<const json::Value> list, KeyPaths paths) {
  std::vector<std::vector<json::Value>> keys;
  keys.reserve(list.size());
  for (const json::Value& element : list) {
    std::optional<std::vector<json::Value>> key = lorim_path_values(element, paths);
    if (!key) return std::unexpected(std::string(kSortedPathMissing));
    keys.push_back(std::move(*key));
  }
  // Writing `i + 1 < size` keeps an empty list from wrapping round, as `size - 1` would.
  for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
    Read<std::strong_ordering> c = lorim_compare_keys(keys[i], keys[i + 1]);
    if (!c) return std::unexpected(std::move(c.error()));
    // Equal neighbours pass. The first descending pair ends the scan, before any failure further
    // on is met.
    if (*c > 0) return false;
  }
  return true;
}

}  // namespace varnel::schemas
