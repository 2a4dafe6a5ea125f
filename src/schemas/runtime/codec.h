#pragma once
// Member readers and writers ("codecs") of generated records. A codec is a type with
//   template <class M> static Read<M> read(json::Value&& v, Source src);
//   template <class M> static Written write(const M& m);
// where M is the member's value type (inside std::optional for members that admit none). `deduce`
// picks the codec from the type: std::string, bool, double, json::Value, unit enumerations, records and
// validated records, and std::vector of those. Formats and integers are always named.

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/value.h"
#include "schemas/runtime/field_check.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas {

// A type with its own static read_from_value(value, source) and to_value(record): records, tagged
// unions and validated records.
template <class T>
concept SelfReading = requires(json::Value v, Source s, const T& t) {
  { T::read_from_value(std::move(v), s) } -> std::same_as<Read<T>>;
  { T::to_value(t) } -> std::same_as<Written>;
};

// A unit enumeration: an enum whose values 0..n-1 are, in declared order, the wire names given by a
// `constexpr auto unit_variant_names(E)` found by argument-dependent lookup (a std::array of
// std::string_view).
template <class E>
concept UnitEnum = std::is_enum_v<E> && requires(E e) {
  unit_variant_names(e);
};

template <UnitEnum E>
inline constexpr auto unit_variant_names_v = unit_variant_names(E{});

template <UnitEnum E>
constexpr std::string_view wire_name(E e) {
  return unit_variant_names_v<E>[static_cast<std::size_t>(e)];
}

// A string literal as a template argument (pinned literals).
template <std::size_t N>
struct FixedString {
  char chars[N]{};
  constexpr FixedString(const char (&s)[N]) { std::copy_n(s, N, chars); }  // implicit: deduced from a literal
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

namespace detail {

std::optional<std::size_t> find_name(std::span<const std::string_view> names, std::string_view name) noexcept;
// A unit enumeration value: a string naming it, or an object whose one member names it and holds
// null (among held members also `{}`). The index of the variant, or the message.
Read<std::size_t> read_unit_variant(json::Value&& v, Source src, std::span<const std::string_view> names);
Read<std::size_t> unit_variant_from_name(std::string_view name, std::span<const std::string_view> names);

template <class T>
inline constexpr bool always_false = false;

template <class T>
struct is_vector : std::false_type {};
template <class T, class A>
struct is_vector<std::vector<T, A>> : std::true_type {};

template <class T>
constexpr std::string_view integer_name() {
  if constexpr (std::is_same_v<T, std::int64_t>)
    return "i64";
  else if constexpr (std::is_same_v<T, std::uint64_t>)
    return "u64";
  else if constexpr (std::is_same_v<T, std::int32_t>)
    return "i32";
  else if constexpr (std::is_same_v<T, std::uint32_t>)
    return "u32";
  else if constexpr (std::is_same_v<T, std::int16_t>)
    return "i16";
  else if constexpr (std::is_same_v<T, std::uint16_t>)
    return "u16";
  else if constexpr (std::is_same_v<T, std::int8_t>)
    return "i8";
  else if constexpr (std::is_same_v<T, std::uint8_t>)
    return "u8";
  else
    static_assert(always_false<T>, "an integer member is a fixed-width integer");
}

// The integer of a number literal without fraction or exponent, when it fits 64 bits. "-0" is no
// integer: the number reader takes it for the floating-point negative zero.
struct WideInteger {
  bool negative;
  std::uint64_t magnitude;
};
std::optional<WideInteger> wide_integer(const std::string& text) noexcept;
std::string integer_words(const WideInteger& w);

template <class T>
bool fits(const WideInteger& w) noexcept {
  if (w.negative) {
    if constexpr (std::is_unsigned_v<T>)
      return w.magnitude == 0;
    else
      return w.magnitude <= static_cast<std::uint64_t>(std::numeric_limits<T>::max()) + 1;
  }
  return w.magnitude <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
}

template <class T>
T to_integer(const WideInteger& w) noexcept {
  if constexpr (std::is_signed_v<T>) {
    if (w.negative) return static_cast<T>(-static_cast<T>(w.magnitude - 1) - 1);  // no overflow at the minimum
  }
  return static_cast<T>(w.magnitude);
}

}  // namespace detail

// A unit enumeration read on its own (a list element, a member read by hand).
template <UnitEnum E>
Read<E> read_unit_variant(json::Value v, Source src = Source::Direct) {
  Read<std::size_t> i = detail::read_unit_variant(std::move(v), src, unit_variant_names_v<E>);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<E>(*i);
}

template <UnitEnum E>
Read<E> variant_from_name(std::string_view name) {
  Read<std::size_t> i = detail::unit_variant_from_name(name, unit_variant_names_v<E>);
  if (!i) return std::unexpected(std::move(i.error()));
  return static_cast<E>(*i);
}

namespace codec {

// Codecs over std::string that keep the text as read.
template <Read<std::string> (*Reader)(json::Value, Source)>
struct text_format {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, std::string>, "a text format member holds std::string");
    return Reader(std::move(v), src);
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::string(m);
  }
};

namespace formats {
inline Read<std::string> any_string(json::Value v, Source src) {
  if (!v.is_string()) return std::unexpected(msg::invalid_type(v, src, expecting::kString));
  return std::move(v.as_string());
}
}  // namespace formats

// Any JSON string ("a string").
using string = text_format<&formats::any_string>;
using sha256_hex = text_format<&field_check::sha256_hex>;
using u64_string = text_format<&field_check::u64_string>;
using ts_iso_micros = text_format<&field_check::ts_iso_micros>;
using b64 = text_format<&field_check::b64>;

template <std::size_t N>
struct b64_fixed_len {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, std::string>);
    return field_check::b64_fixed_len(std::move(v), N, src);
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::string(m);
  }
};

// A pinned literal: exactly this text.
template <FixedString Literal>
struct pinned {
  static constexpr std::string_view literal = Literal.view();
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, std::string>);
    return field_check::pinned_literal(std::move(v), literal, src);
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::string(m);
  }
};

// JSON true or false ("a boolean").
struct boolean {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, bool>);
    if (!v.is_bool()) return std::unexpected(msg::invalid_type(v, src, expecting::kBoolean));
    return v.as_bool();
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::boolean(m);
  }
};

// Any JSON number as the nearest double (beyond the double range: infinite); written in the shortest
// form, a non-finite double as null.
struct number {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, double>);
    return read_double(v, src);
  }
  template <class M>
  static Written write(const M& m) {
    return write_double(m);
  }
  static Read<double> read_double(const json::Value& v, Source src);
  static json::Value write_double(double d);
};

// A JSON integer of T's range. An integer within 64 bits but outside T is an invalid value
// ("integer `<n>`"); anything else an invalid type; both expecting the type's name ("i64", "u32").
template <class T>
struct integer {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, T>);
    constexpr std::string_view name = detail::integer_name<T>();
    if (v.is_number()) {
      if (auto w = detail::wide_integer(v.number_text())) {
        if (detail::fits<T>(*w)) return detail::to_integer<T>(*w);
        return std::unexpected(msg::invalid_value(detail::integer_words(*w), name));
      }
    }
    return std::unexpected(msg::invalid_type(v, src, name));
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::number(std::to_string(m));
  }
};

inline constexpr std::string_view kInvalidNumber = "invalid number";

// A JSON number whose text is a plain decimal integer of T's range (no fraction, no exponent, no
// minus for unsigned types, -0 included); any other number fails with "invalid number" and any other
// JSON value is an invalid type expecting the type's name.
template <class T>
struct strict_integer {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, T>);
    if (!v.is_number()) return std::unexpected(msg::invalid_type(v, src, detail::integer_name<T>()));
    const std::string& text = v.number_text();
    auto w = detail::wide_integer(text);
    if (!w || !detail::fits<T>(*w)) {
      return std::unexpected(std::string(kInvalidNumber));
    }
    return detail::to_integer<T>(*w);
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::number(std::to_string(m));
  }
};

// Any JSON value, taken unchanged.
struct any {
  template <class M>
  static Read<M> read(json::Value&& v, Source) {
    static_assert(std::is_same_v<M, json::Value>);
    return std::move(v);
  }
  template <class M>
  static Written write(const M& m) {
    return m;
  }
};

// A unit enumeration, written as its wire name.
struct unit_enum {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    return read_unit_variant<M>(std::move(v), src);
  }
  template <class M>
  static Written write(const M& m) {
    return json::Value::string(std::string(wire_name(m)));
  }
};

// A nested record, read (and validated) by its own reader; its errors pass unchanged.
struct record {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(SelfReading<M>, "a nested record declares VARNEL_RECORD or is a Checked<>");
    return M::read_from_value(std::move(v), src);
  }
  template <class M>
  static Written write(const M& m) {
    return M::to_value(m);
  }
};

struct deduce;

// A JSON array ("a sequence") whose elements are read in order by `Element`; the first element error
// ends the list.
template <class Element = deduce>
struct list {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(detail::is_vector<M>::value, "a list member is a std::vector");
    if (!v.is_array()) return std::unexpected(msg::invalid_type(v, src, expecting::kSequence));
    M out;
    out.reserve(v.as_array().size());
    for (json::Value& element : v.as_array()) {
      auto item = Element::template read<typename M::value_type>(std::move(element), src);
      if (!item) return std::unexpected(std::move(item.error()));
      out.push_back(std::move(*item));
    }
    return out;
  }
  template <class M>
  static Written write(const M& m) {
    json::Array out;
    out.reserve(m.size());
    for (const auto& element : m) {
      Written w = Element::template write<typename M::value_type>(element);
      if (!w) return w;
      out.push_back(std::move(*w));
    }
    return json::Value::array(std::move(out));
  }
};

// A list with at least one element: "list must contain at least one item", on reading (after the
// elements were read) and on writing.
template <class Element = deduce>
struct non_empty_list {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    Read<M> out = list<Element>::template read<M>(std::move(v), src);
    if (out && out->empty()) return std::unexpected(std::string(kEmptyList));
    return out;
  }
  template <class M>
  static Written write(const M& m) {
    if (m.empty()) return std::unexpected(std::string(kEmptyList));
    return list<Element>::template write<M>(m);
  }
};

namespace detail {
template <class M>
constexpr auto deduced() {
  if constexpr (std::is_same_v<M, std::string>)
    return std::type_identity<string>{};
  else if constexpr (std::is_same_v<M, bool>)
    return std::type_identity<boolean>{};
  else if constexpr (std::is_same_v<M, double>)
    return std::type_identity<number>{};
  else if constexpr (std::is_same_v<M, json::Value>)
    return std::type_identity<any>{};
  else if constexpr (UnitEnum<M>)
    return std::type_identity<unit_enum>{};
  else if constexpr (SelfReading<M>)
    return std::type_identity<record>{};
  else if constexpr (schemas::detail::is_vector<M>::value)
    return std::type_identity<list<deduce>>{};
  else
    static_assert(schemas::detail::always_false<M>, "no codec is deduced for this member type; name one");
}
}  // namespace detail

// The codec the member's type implies.
struct deduce {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    using C = typename decltype(detail::deduced<M>())::type;
    return C::template read<M>(std::move(v), src);
  }
  template <class M>
  static Written write(const M& m) {
    using C = typename decltype(detail::deduced<M>())::type;
    return C::template write<M>(m);
  }
};

}  // namespace codec
}  // namespace varnel::schemas
