#pragma once
// Message texts with holes. Each module keeps its message texts as named constants, "{}" marking where
// a value goes, so that every text the module can give is written out in one place. fill() puts the
// values in; the number of holes is checked against the number of values when the call is compiled.

#include <array>
#include <concepts>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace varnel::message {

constexpr std::size_t holes(std::string_view pattern) {
  std::size_t n = 0;
  for (std::size_t at = pattern.find("{}"); at != std::string_view::npos; at = pattern.find("{}", at + 2)) ++n;
  return n;
}

// A message text known when the program is compiled, with exactly N holes.
template <std::size_t N>
struct Pattern {
  template <class T>
  requires std::convertible_to<const T&, std::string_view>
  consteval Pattern(const T& pattern) : text(pattern) {
    if (holes(text) != N) throw "the message has another number of holes than values are given";
  }
  std::string_view text;
};

// `pattern` with each hole replaced by the next value, in order; the values themselves are not searched.
std::string fill_holes(std::string_view pattern, std::span<const std::string_view> values);

template <class... Values>
requires(std::convertible_to<const Values&, std::string_view>&&...) std::string
    fill(std::type_identity_t<Pattern<sizeof...(Values)>> pattern, const Values&... values) {
  const std::array<std::string_view, sizeof...(Values)> parts = {std::string_view(values)...};
  return fill_holes(pattern.text, parts);
}

}  // namespace varnel::message
