// The checks and invariants of validating conversions over a record's JSON form, with their messages,
// and the exact_mapping invariant as a question.

#include "schemas/runtime/checks.h"

#include <cmath>
#include <map>
#include <set>
#include <string>

#include "platform/json/number.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/unicode.h"
#include "schemas/runtime/character_class.h"
#include "schemas/runtime/fixed_decimal.h"

namespace varnel::schemas::check_impl {
namespace {

// Joins the two parts with nothing between them, so `what` must bring its own leading space or
// punctuation.
CheckResult fail(std::string_view member, std::string_view what) {
  std::string s(member);
  return std::unexpected(s.append(what));
}

CheckResult fail(std::string_view text) { return std::unexpected(std::string(text)); }

// Gives null both for a missing member and for one of another JSON type, which is how the text
// checks pass over members they do not apply to. The pointer borrows from `form` and must not
// outlive it.
const std::string* string_member(const json::Value& form, std::string_view member) {
  const json::Value* v = lorim_path_value(form, member);
  return v != nullptr && v->is_string() ? &v->as_string() : nullptr;
}

const json::Array* array_member(const json::Value& form, std::string_view member) {
  const json::Value* v = lorim_path_value(form, member);
  return v != nullptr && v->is_array() ? &v->as_array() : nullptr;
}

// A finite number at `member` as a double.
std::optional<double> number_member(const json::Value& form, std::string_view member) {
  // A number whose text gives no finite double yields no value, so minimum and maximum pass it
  // instead of comparing.
  const json::Value* v = lorim_path_value(form, member);
  if (v == nullptr || !v->is_number()) return std::nullopt;
  std::optional<double> d = json::to_double(v->number_text());
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// The expected values a record's developer wrote as JSON text.
constexpr std::string_view kExpectedNotJson = "invariant expected values are not JSON";
// Drops the parser's own error; callers report kExpectedNotJson instead.
std::optional<json::Value> developer_json(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return std::nullopt;
  return std::move(*v);
}

// Treats an absent member and an explicit JSON null alike; the three presence invariants below
// rest on this.
bool null_like(const json::Value* v) noexcept { return v == nullptr || v->is_null(); }

// The value must be a JSON string: the number 1 does not equal the literal "1", and an absent
// value equals nothing.
bool equals_string(const json::Value* v, std::string_view literal) noexcept {
  return v != nullptr && v->is_string() && v->as_string() == literal;
}

}  // namespace

CheckResult min_length(const json::Value& form, std::string_view member, std::size_t n) {
  const std::string* s = string_member(form, member);
  // Counts scalar values, not bytes: "é" as one code point takes two bytes in UTF-8 but counts as
  // 1.
  if (s != nullptr && unicode::scalar_length(*s) < n) return fail(member, " violates min_length");
  return {};
}

CheckResult max_length(const json::Value& form, std::string_view member, std::size_t n) {
  const std::string* s = string_member(form, member);
  if (s != nullptr && unicode::scalar_length(*s) > n) return fail(member, " violates max_length");
  return {};
}

CheckResult character_class(const json::Value& form, std::string_view member, std::string_view class_name) {
  const std::string* s = string_member(form, member);
  if (s != nullptr && !lorim_character_class(class_name, *s)) {
    std::string what = " violates character_class ";
    return fail(member, what.append(class_name));
  }
  return {};
}

CheckResult min_items(const json::Value& form, std::string_view member, std::size_t n) {
  const json::Array* a = array_member(form, member);
  if (a != nullptr && a->size() < n) return fail(member, " violates min_items");
  return {};
}

CheckResult max_items(const json::Value& form, std::string_view member, std::size_t n) {
  const json::Array* a = array_member(form, member);
  if (a != nullptr && a->size() > n) return fail(member, " violates max_items");
  return {};
}

CheckResult sorted(const json::Value& form, std::string_view member, KeyPaths paths) {
  const json::Array* a = array_member(form, member);
  // An empty list returns before the key paths are tried, so it cannot produce a path error.
  if (a == nullptr || a->empty()) return {};
  Read<bool> in_order = lorim_is_sorted(*a, paths);
  // An ordering error, such as a missing path, passes through with its own text and no member
  // name; only a list found out of order gets the "must be sorted" message.
  if (!in_order) return std::unexpected(std::move(in_order.error()));
  if (!*in_order) return fail(member, " must be sorted");
  return {};
}

// Works in two passes: first a key text for every element, then the search for repeats. A missing
// path therefore wins over a repeat: keys "a", "a" and then an element without a key report
// "unique path missing".
CheckResult unique(const json::Value& form, std::string_view member, KeyPaths paths) {
  const json::Array* a = array_member(form, member);
  if (a == nullptr) return {};
  std::vector<std::string> keys;
  keys.reserve(a->size());
  for (const json::Value& element : *a) {
    std::optional<std::string> key = lorim_path_key(element, paths);
    if (!key) return fail(member, " unique path missing");
    keys.push_back(std::move(*key));
  }
  // The set holds views into `keys`, so that vector must not be changed while `seen` is in use.
  std::set<std::string_view> seen;
  for (const std::string& key : keys) {
    if (!seen.insert(key).second) return fail(member, " must be unique");
  }
  return {};
}

CheckResult minimum(const json::Value& form, std::string_view member, double bound) {
  std::optional<double> d = number_member(form, member);
  if (d && *d < bound) return fail(member, " violates minimum");
  return {};
}

CheckResult maximum(const json::Value& form, std::string_view member, double bound) {
  std::optional<double> d = number_member(form, member);
  if (d && *d > bound) return fail(member, " violates maximum");
  return {};
}

CheckResult fixed_decimal(const json::Value& form, std::string_view member) {
  const std::string* s = string_member(form, member);
  if (s == nullptr) return {};
  CheckResult valid = lorim_validate_fixed_decimal(*s);
  if (!valid) return fail(member, ": " + valid.error());
  return {};
}

// Compares each operand with the first, so either all are null or absent, or none is. One null and
// one absent operand agree; no operands at all pass.
CheckResult same_nullness(const json::Value& form, KeyPaths operands) {
  if (operands.empty()) return {};
  const bool first = null_like(lorim_path_value(form, operands.front()));
  for (std::string_view operand : operands.subspan(1)) {
    if (null_like(lorim_path_value(form, operand)) != first) return fail("Lorim invariant same_nullness failed");
  }
  return {};
}

CheckResult required_if(const json::Value& form, std::string_view target, std::string_view path,
                        std::string_view literal) {
  // When the value at `path` is absent or is not a string, the condition does not hold and the
  // target is not examined.
  if (!equals_string(lorim_path_value(form, path), literal)) return {};
  if (null_like(lorim_path_value(form, target))) return fail("Lorim invariant required_if failed");
  return {};
}

CheckResult forbidden_unless(const json::Value& form, std::string_view target, std::string_view path,
                             std::string_view literal) {
  // The opposite default to required_if: an absent or non-string value at `path` does not lift the
  // ban, so the target must then be null or absent.
  if (equals_string(lorim_path_value(form, path), literal)) return {};
  if (!null_like(lorim_path_value(form, target))) return fail("Lorim invariant forbidden_unless failed");
  return {};
}

CheckResult less_than(const json::Value& form, std::string_view left, std::string_view right, bool or_equal) {
  const json::Value* l = lorim_path_value(form, left);
  // Unlike the member checks, a missing operand is a failure here, and the left one is reported
  // first when both are missing. A present JSON null gets past this test and is left to
  // lorim_compare.
  if (l == nullptr) return fail(kLeftOperandMissing);
  const json::Value* r = lorim_path_value(form, right);
  if (r == nullptr) return fail(kRightOperandMissing);
  Read<std::strong_ordering> c = lorim_compare(*l, *r);
  if (!c) return std::unexpected(std::move(c.error()));
  // Equal operands decide the two forms: for 3 and 3 the ordering is neither above nor below zero,
  // so `> 0` lets less_than_or_equal pass while `>= 0` fails less_than.
  if (or_equal ? *c > 0 : *c >= 0) {
    return fail(or_equal ? "Lorim invariant less_than_or_equal failed" : "Lorim invariant less_than failed");
  }
  return {};
}

// Compares two sets of compact JSON texts, so order does not matter and types stay apart: the
// string "1" is written with its quotes and differs from the number 1. An empty list passes only
// against an empty expected array.
CheckResult exact_membership(const json::Value& form, std::string_view list, std::string_view projection,
                             std::string_view expected_text, Repeats repeats) {
  const json::Array* a = array_member(form, list);
  if (a == nullptr) return fail("exact_membership requires array field");
  std::set<std::string> projected;
  for (const json::Value& element : *a) {
    const json::Value* v = lorim_path_value(element, projection);
    if (v == nullptr) return fail("exact_membership projection path missing");
    projected.insert(json::write_compact(*v));
  }
  const std::optional<json::Value> expected = developer_json(expected_text);
  if (!expected || !expected->is_array()) return fail(kExpectedNotJson);
  std::set<std::string> wanted;
  for (const json::Value& v : expected->as_array()) wanted.insert(json::write_compact(v));
  // The set drops repeats, so a smaller set than list means a value occurred twice: ["a","a","b"]
  // gives 2 against 3. Repeats within the expected array are not counted under either setting.
  const bool repeated = repeats == Repeats::Refuse && projected.size() != a->size();
  if (projected != wanted || repeated) return fail("Lorim invariant exact_membership failed");
  return {};
}

CheckResult exact_mapping(const json::Value& form, std::string_view list, std::string_view key_path,
                          std::string_view value_path, std::string_view expected_text, Repeats repeats) {
  // The expected text is read before the list is looked at, so an unreadable one is reported even
  // when the list is also wrong.
  const std::optional<json::Value> expected = developer_json(expected_text);
  if (!expected) return fail(kExpectedNotJson);
  Read<bool> holds = lorim_exact_mapping(lorim_path_value(form, list), key_path, value_path, *expected, repeats);
  // Keeps an error (the question could not be asked) apart from a plain false (the mapping
  // differs), which gets the invariant's own message.
  if (!holds) return std::unexpected(std::move(holds.error()));
  if (!*holds) return fail("Lorim invariant exact_mapping failed");
  return {};
}

}  // namespace varnel::schemas::check_impl

namespace varnel::schemas {

Read<bool> lorim_exact_mapping(const json::Value* list, std::string_view key_path, std::string_view value_path,
                               const json::Value& expected, Repeats repeats) {
  if (list == nullptr || !list->is_array()) return std::unexpected(std::string("exact_mapping requires an array"));
  if (!expected.is_object()) return std::unexpected(std::string("exact_mapping requires an object mapping"));
  // Keys and values are borrowed from the list's elements, which stay untouched while the map
  // lives.
  std::map<std::string_view, const json::Value*> mapping;
  for (const json::Value& element : list->as_array()) {
    const json::Value* key = lorim_path_value(element, key_path);
    if (key == nullptr || !key->is_string()) {
      return std::unexpected(std::string("exact_mapping key path must resolve to a string"));
    }
    const json::Value* value = lorim_path_value(element, value_path);
    if (value == nullptr) return std::unexpected(std::string("exact_mapping value path is missing"));
    // Under Collapse the last value replaces earlier ones: a→1 followed by a→2 leaves a→2, which
    // matches an expected {"a":2}.
    const auto [at, inserted] = mapping.insert_or_assign(key->as_string(), value);
    if (!inserted && repeats == Repeats::Refuse) return false;
  }
  // The loop below looks up only the list's keys, so this size test is what catches an expected
  // member the list lacks: a and b against a, b and c is 2 against 3.
  if (mapping.size() != expected.as_object().size()) return false;
  for (const auto& [key, value] : mapping) {
    const json::Value* want = expected.find(key);
    if (want == nullptr || *want != *value) return false;
  }
  return true;
}

}  // namespace varnel::schemas

namespace varnel::schemas::detail {
// Must not become constexpr: record_checks is consteval, and reaching a call to this ordinary
// function is what stops the compilation. The empty body has no work to do at run time.
void check_names_a_member_the_record_does_not_declare(std::string_view) {}
}  // namespace varnel::schemas::detail
