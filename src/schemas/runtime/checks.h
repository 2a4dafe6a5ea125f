#pragma once
// The checks and invariants of validating conversions. Each is a small literal value over the record's
// JSON form that passes or gives its message. A record lists its checks beside its member table:
//
//   static constexpr auto checks() {
//     return record_checks<ExampleV1Unchecked>(min_length("key_id", 1), character_class("key_id", "identifier"));
//   }
//
// `record_checks` resolves every member name and dotted path a check names against the record's declared
// members (and those of the records it nests) while compiling: a misspelt or undeclared name, a list
// check on a member that is no list or a text check on one that is no text does not compile. The checks
// run in the order given (schema order: members in declared order, invariants last) and the first
// failure is the message. A member check applies only when its member is present with the JSON type the
// check tests. Any other callable `CheckResult(const json::Value& form)` of literal type can stand
// beside these; it names no member, so nothing about it is resolved.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "platform/json/value.h"
#include "schemas/runtime/lorim.h"
#include "schemas/runtime/messages.h"
#include "schemas/runtime/pack.h"

namespace varnel::schemas {

inline constexpr std::string_view kLeftOperandMissing = "Lorim invariant left operand missing";
inline constexpr std::string_view kRightOperandMissing = "Lorim invariant right operand missing";

namespace detail {

// What a check needs of the member it names.
enum class Operand : std::uint8_t { Any, Text, List, Number };

// Defined with the record machinery (record.h): whether `path` walks T's declared members (through
// nested records and tagged unions) to a member of the operand kind; whether the list member at `list`
// has elements on which every key path resolves ("$", "$canonical", "<path>" and "<path>.$canonical");
// whether `path` resolves on those elements ("$" or a path).
template <class T>
constexpr bool names_member(std::string_view path, Operand kind);
template <class T>
constexpr bool names_list_keys(std::string_view list, std::span<const std::string_view> keys);
template <class T>
constexpr bool names_element_path(std::string_view list, std::string_view path);

template <class Check, class T>
concept NamesMembers = requires(const Check& c) {
  c.template declared_in<T>();
};

// Called only while compiling, and only to stop it: the check above names a member the record does
// not declare (or one of the wrong kind).
void check_names_a_member_the_record_does_not_declare(std::string_view name);

}  // namespace detail

template <class... Checks>
CheckResult run_checks(const json::Value& form, const Checks&... checks) {
  CheckResult result;
  (void)((result = checks(form), result.has_value()) && ...);
  return result;
}

// A record's checks, each resolved against T while compiling (see above).
template <class T, class... Checks>
consteval Pack<Checks...> record_checks(Checks... checks) {
  auto resolve = [](const auto& check) {
    using C = std::remove_cvref_t<decltype(check)>;
    if constexpr (detail::NamesMembers<C, T>) {
      if (!check.template declared_in<T>()) detail::check_names_a_member_the_record_does_not_declare(check.name());
    }
  };
  (resolve(checks), ...);
  return {checks...};
}

// What exact_membership and exact_mapping make of a value (or key) that the list holds twice: by default
// the repeats collapse (a unique check is what catches them); `.each_once()` makes a repeat fail the
// invariant (a mapping then answers false at the repeat, without looking at later elements).
enum class Repeats : std::uint8_t { Collapse, Refuse };

// The exact_mapping invariant as a question: whether the key -> value pairs of the list's elements are
// exactly the members of `expected` (values equal as JSON, numbers by their text). `list` may be absent.
// Errors: "exact_mapping requires an array", "exact_mapping requires an object mapping", "exact_mapping
// key path must resolve to a string", "exact_mapping value path is missing".
Read<bool> lorim_exact_mapping(const json::Value* list, std::string_view key_path, std::string_view value_path,
                               const json::Value& expected, Repeats repeats);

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
CheckResult required_if(const json::Value& form, std::string_view target, std::string_view path,
                        std::string_view literal);
CheckResult forbidden_unless(const json::Value& form, std::string_view target, std::string_view path,
                             std::string_view literal);
CheckResult less_than(const json::Value& form, std::string_view left, std::string_view right, bool or_equal);
// `expected`: the JSON text of the expected array / object (written by the record's developer; a text
// that does not read is a programming error and fails the check).
CheckResult exact_membership(const json::Value& form, std::string_view list, std::string_view projection,
                             std::string_view expected, Repeats repeats);
CheckResult exact_mapping(const json::Value& form, std::string_view list, std::string_view key_path,
                          std::string_view value_path, std::string_view expected, Repeats repeats);
}  // namespace check_impl

// A check over one member (or dotted path) with one parameter.
template <auto Impl, class Param, detail::Operand Kind>
struct MemberCheck {
  std::string_view member;
  Param param;
  CheckResult operator()(const json::Value& form) const { return Impl(form, member, param); }
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_member<T>(member, Kind);
  }
  constexpr std::string_view name() const { return member; }
};

// "<member> violates min_length" / "max_length": length in Unicode scalar values.
constexpr auto min_length(std::string_view member, std::size_t n) {
  return MemberCheck<&check_impl::min_length, std::size_t, detail::Operand::Text>{member, n};
}
constexpr auto max_length(std::string_view member, std::size_t n) {
  return MemberCheck<&check_impl::max_length, std::size_t, detail::Operand::Text>{member, n};
}
// "<member> violates character_class <class>".
constexpr auto character_class(std::string_view member, std::string_view class_name) {
  return MemberCheck<&check_impl::character_class, std::string_view, detail::Operand::Text>{member, class_name};
}
// "<member> violates min_items" / "max_items".
constexpr auto min_items(std::string_view member, std::size_t n) {
  return MemberCheck<&check_impl::min_items, std::size_t, detail::Operand::List>{member, n};
}
constexpr auto max_items(std::string_view member, std::size_t n) {
  return MemberCheck<&check_impl::max_items, std::size_t, detail::Operand::List>{member, n};
}
// "<member> violates minimum" / "maximum": the number read as a double, when finite.
constexpr auto minimum(std::string_view member, double bound) {
  return MemberCheck<&check_impl::minimum, double, detail::Operand::Number>{member, bound};
}
constexpr auto maximum(std::string_view member, double bound) {
  return MemberCheck<&check_impl::maximum, double, detail::Operand::Number>{member, bound};
}

// "<member>: <fixed-decimal message>".
struct FixedDecimalCheck {
  std::string_view member;
  CheckResult operator()(const json::Value& form) const { return check_impl::fixed_decimal(form, member); }
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_member<T>(member, detail::Operand::Text);
  }
  constexpr std::string_view name() const { return member; }
};
constexpr FixedDecimalCheck fixed_decimal(std::string_view member) { return {member}; }

// A list check by key paths.
template <auto Impl, std::size_t K>
struct ListKeyCheck {
  std::string_view member;
  std::array<std::string_view, K> paths;
  CheckResult operator()(const json::Value& form) const { return Impl(form, member, paths); }
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_list_keys<T>(member, paths);
  }
  constexpr std::string_view name() const { return member; }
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
  template <class T>
  constexpr bool declared_in() const {
    for (std::string_view operand : operands) {
      if (!detail::names_member<T>(operand, detail::Operand::Any)) return false;
    }
    return true;
  }
  constexpr std::string_view name() const { return operands.empty() ? std::string_view() : operands.front(); }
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
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_member<T>(target, detail::Operand::Any) && detail::names_member<T>(path, detail::Operand::Any);
  }
  constexpr std::string_view name() const { return target; }
};
constexpr ConditionalPresence required_if(std::string_view target, std::string_view path, std::string_view literal) {
  return {true, target, path, literal};
}
constexpr ConditionalPresence forbidden_unless(std::string_view target, std::string_view path,
                                               std::string_view literal) {
  return {false, target, path, literal};
}

struct Comparison {
  std::string_view left;
  std::string_view right;
  bool or_equal;
  CheckResult operator()(const json::Value& form) const { return check_impl::less_than(form, left, right, or_equal); }
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_member<T>(left, detail::Operand::Any) && detail::names_member<T>(right, detail::Operand::Any);
  }
  constexpr std::string_view name() const { return left; }
};
constexpr Comparison less_than(std::string_view left, std::string_view right) { return {left, right, false}; }
constexpr Comparison less_than_or_equal(std::string_view left, std::string_view right) { return {left, right, true}; }

// The projected values form exactly the expected set (repeats collapse on both sides, unless
// `.each_once()`). `expected` is the JSON text of an array of the expected values.
struct ExactMembership {
  std::string_view list;
  std::string_view projection;
  std::string_view expected;
  Repeats repeats = Repeats::Collapse;
  CheckResult operator()(const json::Value& form) const {
    return check_impl::exact_membership(form, list, projection, expected, repeats);
  }
  constexpr ExactMembership each_once() const { return {list, projection, expected, Repeats::Refuse}; }
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_element_path<T>(list, projection);
  }
  constexpr std::string_view name() const { return list; }
};
constexpr ExactMembership exact_membership(std::string_view list, std::string_view projection,
                                           std::string_view expected_json_array) {
  return {list, projection, expected_json_array, Repeats::Collapse};
}

// The key -> value mapping of the list equals the expected object (a repeated key keeps its last value,
// unless `.each_once()`). `expected` is the JSON text of that object.
struct ExactMapping {
  std::string_view list;
  std::string_view key_path;
  std::string_view value_path;
  std::string_view expected;
  Repeats repeats = Repeats::Collapse;
  CheckResult operator()(const json::Value& form) const {
    return check_impl::exact_mapping(form, list, key_path, value_path, expected, repeats);
  }
  constexpr ExactMapping each_once() const { return {list, key_path, value_path, expected, Repeats::Refuse}; }
  template <class T>
  constexpr bool declared_in() const {
    return detail::names_element_path<T>(list, key_path) && detail::names_element_path<T>(list, value_path);
  }
  constexpr std::string_view name() const { return list; }
};
constexpr ExactMapping exact_mapping(std::string_view list, std::string_view key_path, std::string_view value_path,
                                     std::string_view expected_json_object) {
  return {list, key_path, value_path, expected_json_object, Repeats::Collapse};
}

}  // namespace varnel::schemas
