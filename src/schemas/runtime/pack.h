#pragma once
// A fixed list of values of different types: a record's member table and its list of checks. It gives
// what std::tuple gave them (construction, expansion into one call, the type at a position) without
// std::tuple's constructor machinery, whose instantiation cost most of the compile time of every file
// that includes a record header.

#include <cstddef>
#include <utility>

namespace varnel::schemas {

namespace detail {

template <std::size_t I, class T>
struct PackLeaf {
  T value;
};

template <class Indices, class... Ts>
struct PackBase;
template <std::size_t... I, class... Ts>
struct PackBase<std::index_sequence<I...>, Ts...> : PackLeaf<I, Ts>... {
  constexpr PackBase(const Ts&... values) : PackLeaf<I, Ts>{values}... {}  // NOLINT: implicit on purpose

  // f(v0, v1, ...) over the values in order.
  template <class F>
  constexpr decltype(auto) apply(F&& f) const {
    return std::forward<F>(f)(static_cast<const PackLeaf<I, Ts>&>(*this).value...);
  }
};

template <std::size_t I, class T>
T pack_element(const PackLeaf<I, T>&);  // never defined: names the type at position I

}  // namespace detail

template <class... Ts>
struct Pack : detail::PackBase<std::index_sequence_for<Ts...>, Ts...> {
  using detail::PackBase<std::index_sequence_for<Ts...>, Ts...>::PackBase;

  static constexpr std::size_t size = sizeof...(Ts);
  template <std::size_t I>
  using element = decltype(detail::pack_element<I>(std::declval<const Pack&>()));
};

}  // namespace varnel::schemas
