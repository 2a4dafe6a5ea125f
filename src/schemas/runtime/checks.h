#pragma once
// The checks and invariants of validating conversions. Each is a small callable over the record's
// JSON form that passes or gives its message; `run_checks` runs them in the order given and stops at
// the first failure. A member check applies only when its member is present with the JSON type the
// check tests. Any callable `CheckResult(const json::Value& form)` can stand beside these.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/value.h"
#include "schemas/runtime/lorim.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas {

inline constexpr std::string_view kLeftOperandMissing = "Lorim invariant left operand missing";
inline constexpr std::string_view kRightOperandMissing = "Lorim invariant right operand missing";

template <class... Checks>
CheckResult run_checks(const json::Value& form, const Checks&... checks) {
  CheckResult result;
  (void)((result = checks(form), result.has_value()) && ...);
  return result;
}

namespace check_impl {
CheckResult min_length(const json::Value& form, std::string_view member, std::size_t n);
CheckResult max_length(const json::Value& form, std::string_view member, std::size_t n);
CheckResult character_class(const json::Value& form, std::string_view member, std::string_view class_name);
CheckResult min_items(const json::Value& form, std::string_view member, std::size_t n);
CheckResult max_items(const json::Value& form, std::string_view member, std::size_t n);
CheckResult sorted(const json::Value& form, std::string_view member, KeyPaths paths);
CheckResult unique(const json::Value& form, std::string_view member, KeyPaths paths);
CheckResult minimum(const json::Value& form, std::string_view member, double bound);
CheckResult maximum(const json::Value& form, std::string_view member, double bound);
CheckResult fixed_decimal(const json::Value& form, std::string_view member);
CheckResult same_nullness(const json::Value& form, KeyPaths operands);
CheckResult required_if(const json::Value& form, std::string_view target, std::string_view path, std::string_view literal);
CheckResult forbidden_unless(const json::Value& form, std::string_view target, std::string_view path,
                             std::string_view literal);
CheckResult less_than(const json::Value& form, std::string_view left, std::string_view right, bool or_equal);
CheckResult exact_membership(const json::Value& form, std::string_view list, std::string_view projection,
                             std::span<const json::Value> expected);
CheckResult exact_mapping(const json::Value& form, std::string_view list, std::string_view key_path,
                          std::string_view value_path, const json::Value& expected);
}  // namespace check_impl

// A check over one member (or dotted path) with one parameter.
template <auto Impl, class Param>
struct MemberCheck {
  std::string_view member;
  Param param;
  CheckResult operator()(const json::Value& form) const { return Impl(form, member, param); }
};

// "<member> violates min_length" / "max_length": length in Unicode scalar values.
constexpr auto min_length(std::string_view member, std::size_t n) { return MemberCheck<&check_impl::min_length, std::size_t>{member, n}; }
constexpr auto max_length(std::string_view member, std::size_t n) { return MemberCheck<&check_impl::max_length, std::size_t>{member, n}; }
// "<member> violates character_class <class>".
constexpr auto character_class(std::string_view member, std::string_view class_name) {
  return MemberCheck<&check_impl::character_class, std::string_view>{member, class_name};
}
// "<member> violates min_items" / "max_items".
constexpr auto min_items(std::string_view member, std::size_t n) { return MemberCheck<&check_impl::min_items, std::size_t>{member, n}; }
constexpr auto max_items(std::string_view member, std::size_t n) { return MemberCheck<&check_impl::max_items, std::size_t>{member, n}; }
// "<member> violates minimum" / "maximum": the number read as a double, when finite.
constexpr auto minimum(std::string_view member, double bound) { return MemberCheck<&check_impl::minimum, double>{member, bound}; }
constexpr auto maximum(std::string_view member, double bound) { return MemberCheck<&check_impl::maximum, double>{member, bound}; }

// "<member>: <fixed-decimal message>".
struct FixedDecimalCheck {
  std::string_view member;
  CheckResult operator()(const json::Value& form) const { return check_impl::fixed_decimal(form, member); }
};
constexpr FixedDecimalCheck fixed_decimal(std::string_view member) { return {member}; }

// A list check by key paths.
template <auto Impl, std::size_t K>
struct ListKeyCheck {
  std::string_view member;
  std::array<std::string_view, K> paths;
  CheckResult operator()(const json::Value& form) const { return Impl(form, member, paths); }
};

// "<member> must be sorted" (an empty list passes), or "sorted path missing" / the ordering's message.
template <class... Paths>
constexpr auto sorted(std::string_view member, Paths... paths) {
  return ListKeyCheck<&check_impl::sorted, sizeof...(Paths)>{member, {std::string_view(paths)...}};
}
// "<member> must be unique" by equal key texts, or "<member> unique path missing".
template <class... Paths>
constexpr auto unique(std::string_view member, Paths... paths) {
  return ListKeyCheck<&check_impl::unique, sizeof...(Paths)>{member, {std::string_view(paths)...}};
}

// Invariants.
template <std::size_t K>
struct SameNullness {
  std::array<std::string_view, K> operands;
  CheckResult operator()(const json::Value& form) const { return check_impl::same_nullness(form, operands); }
};
template <class... Paths>
constexpr SameNullness<sizeof...(Paths)> same_nullness(Paths... operands) {
  return {{std::string_view(operands)...}};
}

// The condition compares the value at `path` with the JSON string `literal`.
struct ConditionalPresence {
  bool required;  // required_if, else forbidden_unless
  std::string_view target;
  std::string_view path;
  std::string_view literal;
  CheckResult operator()(const json::Value& form) const {
    return required ? check_impl::required_if(form, target, path, literal)
                    : check_impl::forbidden_unless(form, target, path, literal);
  }
};
constexpr ConditionalPresence required_if(std::string_view target, std::string_view path, std::string_view literal) {
  return {true, target, path, literal};
}
constexpr ConditionalPresence forbidden_unless(std::string_view target, std::string_view path, std::string_view literal) {
  return {false, target, path, literal};
}

struct Comparison {
  std::string_view left;
  std::string_view right;
  bool or_equal;
  CheckResult operator()(const json::Value& form) const { return check_impl::less_than(form, left, right, or_equal); }
};
constexpr Comparison less_than(std::string_view left, std::string_view right) { return {left, right, false}; }
constexpr Comparison less_than_or_equal(std::string_view left, std::string_view right) { return {left, right, true}; }

// The projected values form exactly the expected set (repeats collapse on both sides).
struct ExactMembership {
  std::string_view list;
  std::string_view projection;
  std::vector<json::Value> expected;
  CheckResult operator()(const json::Value& form) const {
    return check_impl::exact_membership(form, list, projection, expected);
  }
};
inline ExactMembership exact_membership(std::string_view list, std::string_view projection,
                                        std::vector<json::Value> expected) {
  return {list, projection, std::move(expected)};
}

// The key -> value mapping of the list equals the expected object (a repeated key keeps its last value).
struct ExactMapping {
  std::string_view list;
  std::string_view key_path;
  std::string_view value_path;
  json::Value expected;
  CheckResult operator()(const json::Value& form) const {
    return check_impl::exact_mapping(form, list, key_path, value_path, expected);
  }
};
inline ExactMapping exact_mapping(std::string_view list, std::string_view key_path, std::string_view value_path,
                                  json::Value expected) {
  return {list, key_path, value_path, std::move(expected)};
}

}  // namespace varnel::schemas
