#pragma once
// Checks that hold for some variants of a tagged union only: they run when the value at `path` of the
// written form (the union's tag) is one of the given words, and pass otherwise.
//
//   when("value_kind", {"integer", "fixed_decimal"}, min_items("value_labels", 1), max_items("value_labels", 256))
//
// The path and every inner check's member names are resolved against the record while compiling, as
// for any other check (checks.h).

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "schemas/runtime/checks.h"

namespace varnel::schemas {

template <std::size_t L, class... Checks>
struct When {
  std::string_view path;
  std::array<std::string_view, L> words;
  Pack<Checks...> checks;

  CheckResult operator()(const json::Value& form) const {
    const json::Value* at = lorim_path_value(form, path);
    if (at == nullptr || !at->is_string()) return {};
    if (std::find(words.begin(), words.end(), at->as_string()) == words.end()) return {};
    return checks.apply([&](const auto&... check) { return run_checks(form, check...); });
  }

  template <class T>
  constexpr bool declared_in() const {
    if (!detail::names_member<T>(path, detail::Operand::Text)) return false;
    return checks.apply([](const auto&... check) { return (declared<T>(check) && ...); });
  }
  constexpr std::string_view name() const { return path; }

 private:
  template <class T, class C>
  static constexpr bool declared(const C& check) {
    if constexpr (detail::NamesMembers<C, T>)
      return check.template declared_in<T>();
    else
      return true;
  }
};

template <std::size_t L, class... Checks>
constexpr When<L, Checks...> when(std::string_view path, const std::string_view (&words)[L], Checks... checks) {
  return {path, std::to_array(words), {checks...}};
}

}  // namespace varnel::schemas
