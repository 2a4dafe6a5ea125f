#pragma once
// Generated records: one declarative reader and writer driven by each record's member table.
//
// How to declare a record: its struct, its member table and its checks; nothing else.
//
//   struct ExampleV1Unchecked {                    // "<T>Unchecked": it has checks (below)
//     std::string schema;
//     std::string key_id;
//     std::optional<std::string> note;             // members that admit none are std::optional
//     std::vector<RoleBoundSignatureV1> entries;   // nested records are read and validated as met
//     VARNEL_RECORD(ExampleV1Unchecked);           // read_from_value, read_list_from_value, to_value
//     static constexpr auto describe() {           // declared order: array form, JSON form, messages
//       using T = ExampleV1Unchecked;
//       return record("ExampleV1Unchecked", required<&T::schema, codec::pinned<"varnel.example.v1">>("schema"),
//                     required<&T::key_id>("key_id"), optional<&T::note, codec::sha256_hex>("note"),
//                     required<&T::entries, codec::non_empty_list<>>("entries"));
//     }
//     static constexpr auto checks() {               // schema order, invariants last (checks.h)
//       return record_checks<ExampleV1Unchecked>(min_length("key_id", 1), character_class("key_id", "identifier"));
//     }
//   };
//   using ExampleV1 = Checked<ExampleV1Unchecked>;  // ExampleV1::read_from_value, ::try_from, ::to_value
//   // example_v1.cpp: VARNEL_RECORD_IMPL(ExampleV1Unchecked)
//
// Every name a check gives is resolved against the member table while compiling: a misspelt name does
// not compile. A record without checks has no `checks`, is named `<T>` and is used directly. Presence kinds:
// required, required_nullable, nullable, optional, defaulted (absent: the member's initial value); the
// `_opt` field formats are a format codec under a presence kind that admits none. The codec is deduced
// for strings, booleans, doubles, json::Value, unit enumerations, records and vectors of them; formats
// and integers are named (codec.h). `record(...).skip_unknown_members()` ignores undeclared members.
// Tagged unions hold a std::variant of variant records (plain structs with a `describe()`, whose record
// name is the variant's name in messages) and name the tag and one wire name per variant:
//
//   struct AnchorV1 {
//     std::variant<AnchorV1Genesis, AnchorV1Predecessor> value;
//     VARNEL_RECORD(AnchorV1);
//     static constexpr auto describe() {
//       return tagged_union<&AnchorV1::value>("AnchorV1", "kind", "genesis", "predecessor");
//     }
//   };
//
// A variant record nested inside its union must not give its members default initializers (the
// compiler then cannot default-construct the variant inside the enclosing struct).
//
// C++ spelling of a record's part: the family's record name, one underscore, the part
// (`ControlCatalogV1_Category`, `ControlCatalogV1_CategoryUnchecked`), since a double underscore is
// reserved in C++; the name its messages print stays "ControlCatalogV1__Category" (the describe() name).

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/json/value.h"
#include "schemas/runtime/checks.h"
#include "schemas/runtime/codec.h"
#include "schemas/runtime/messages.h"
#include "schemas/runtime/pack.h"

namespace varnel::schemas {

enum class Presence : std::uint8_t {
  Required,          // absent: missing field; null: the codec decides (refused by most)
  RequiredNullable,  // absent: missing field; null: none; written as null
  Nullable,          // absent or null: none; short array form: invalid length; written as null
  Optional,          // absent, null or past the end of the array form: none; left out when written
  Defaulted,         // absent or past the end of the array form: the initial value; null: the codec decides
};

enum class UnknownMembers : std::uint8_t { Refuse, Skip };

template <class U>
class Checked;

namespace detail {

template <class>
struct member_pointer;
template <class C, class F>
struct member_pointer<F C::*> {
  using owner = C;
  using field = F;
};

template <class F>
struct optional_value {
  using type = F;
};
template <class F>
struct optional_value<std::optional<F>> {
  using type = F;
};

constexpr bool admits_none(Presence p) {
  return p == Presence::RequiredNullable || p == Presence::Nullable || p == Presence::Optional;
}

}  // namespace detail

// One declared member: where it lives, how it is read and written, and how absence and null behave.
template <auto Ptr, class Codec, Presence P>
struct MemberSpec {
  using owner = typename detail::member_pointer<decltype(Ptr)>::owner;
  using field = typename detail::member_pointer<decltype(Ptr)>::field;
  static constexpr Presence presence = P;
  static constexpr bool admits_none = detail::admits_none(P);
  static_assert(!admits_none || !std::is_same_v<typename detail::optional_value<field>::type, field>,
                "a member that admits none is a std::optional");
  using value_type = std::conditional_t<admits_none, typename detail::optional_value<field>::type, field>;
  using codec = Codec;
  static constexpr auto pointer = Ptr;

  std::string_view name;
};

template <auto Ptr, class Codec = codec::deduce>
constexpr MemberSpec<Ptr, Codec, Presence::Required> required(std::string_view name) {
  return {name};
}
template <auto Ptr, class Codec = codec::deduce>
constexpr MemberSpec<Ptr, Codec, Presence::RequiredNullable> required_nullable(std::string_view name) {
  return {name};
}
template <auto Ptr, class Codec = codec::deduce>
constexpr MemberSpec<Ptr, Codec, Presence::Nullable> nullable(std::string_view name) {
  return {name};
}
template <auto Ptr, class Codec = codec::deduce>
constexpr MemberSpec<Ptr, Codec, Presence::Optional> optional(std::string_view name) {
  return {name};
}
template <auto Ptr, class Codec = codec::deduce>
constexpr MemberSpec<Ptr, Codec, Presence::Defaulted> defaulted(std::string_view name) {
  return {name};
}

// A record's description: its name for messages and its members in declared order.
template <class... Members>
struct RecordSchema {
  std::string_view name;
  Pack<Members...> members;
  UnknownMembers unknown = UnknownMembers::Refuse;

  constexpr RecordSchema skip_unknown_members() const {
    RecordSchema s = *this;
    s.unknown = UnknownMembers::Skip;
    return s;
  }
};

template <class... Members>
constexpr RecordSchema<Members...> record(std::string_view name, Members... members) {
  return {name, {members...}};
}

// An internally tagged union: the std::variant member at `Ptr` holds one variant record per wire
// name, in the same order. Variant records are plain structs with a `describe()` whose record name
// is the variant's name in messages ("struct variant <Union>::<Variant>").
template <auto Ptr, std::size_t N>
struct UnionSchema {
  static constexpr auto pointer = Ptr;
  std::string_view name;
  std::string_view tag;
  std::array<std::string_view, N> wire_names;
  bool variant_index = false;

  // Also take a non-negative integer tag as the variant's position.
  constexpr UnionSchema accept_variant_index() const {
    UnionSchema s = *this;
    s.variant_index = true;
    return s;
  }
};

template <auto Ptr, class... Names>
constexpr UnionSchema<Ptr, sizeof...(Names)> tagged_union(std::string_view name, std::string_view tag,
                                                          Names... wire_names) {
  using Variant = typename detail::member_pointer<decltype(Ptr)>::field;
  static_assert(std::variant_size_v<Variant> == sizeof...(Names), "one wire name per variant");
  return {name, tag, {std::string_view(wire_names)...}};
}

namespace detail {

template <class T>
inline constexpr auto schema_of = T::describe();

template <class S>
struct is_union_schema : std::false_type {};
template <auto Ptr, std::size_t N>
struct is_union_schema<UnionSchema<Ptr, N>> : std::true_type {};

// The expecting text of a record, built only when an error needs it: "struct <name>" or
// "struct variant <union>::<name>".
struct Expecting {
  std::string_view union_name;  // empty for a record read whole
  std::string_view name;
  std::string text() const;
};

// The parts of reading that do not depend on the record type.
Read<std::size_t> read_tag(const json::Value& v, Source src, std::span<const std::string_view> names,
                           bool variant_index);
std::string invalid_length_at(std::size_t position, const Expecting& e, std::size_t n);
std::string too_long(std::size_t length, Source src, std::size_t n);
std::string not_a_record(const json::Value& v, Source src, const Expecting& e);
std::string not_a_union(const json::Value& v, Source src, std::string_view union_name);

template <class T>
struct Struct {
  static constexpr auto& schema = schema_of<T>;
  using Members = std::remove_cvref_t<decltype(schema.members)>;
  static constexpr std::size_t N = Members::size;

  static constexpr auto names =
      schema.members.apply([](const auto&... m) { return std::array<std::string_view, sizeof...(m)>{m.name...}; });
  static constexpr auto presences =
      schema.members.apply([](const auto&... m) { return std::array<Presence, sizeof...(m)>{m.presence...}; });

  template <class M>
  static CheckResult read_member(T& rec, json::Value&& v, Source src) {
    auto& field = rec.*M::pointer;
    if constexpr (M::admits_none) {
      if (v.is_null()) {
        field.reset();
        return {};
      }
    }
    Read<typename M::value_type> value = M::codec::template read<typename M::value_type>(std::move(v), src);
    if (!value) return std::unexpected(std::move(value.error()));
    field = std::move(*value);
    return {};
  }

  template <class M>
  static CheckResult write_member(const T& rec, std::string_view name, json::Object& out) {
    const auto& field = rec.*M::pointer;
    Written value;
    if constexpr (M::admits_none) {
      if (!field.has_value()) {
        if (M::presence != Presence::Optional) out.push_back({std::string(name), json::Value()});
        return {};
      }
      value = M::codec::template write<typename M::value_type>(*field);
    } else {
      value = M::codec::template write<typename M::value_type>(field);
    }
    if (!value) return std::unexpected(std::move(value.error()));
    out.push_back({std::string(name), std::move(*value)});
    return {};
  }

  using ReadFn = CheckResult (*)(T&, json::Value&&, Source);
  using WriteFn = CheckResult (*)(const T&, std::string_view, json::Object&);
  static constexpr auto readers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<ReadFn, N>{&read_member<typename Members::template element<I>>...};
  }
  (std::make_index_sequence<N>{});
  static constexpr auto writers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<WriteFn, N>{&write_member<typename Members::template element<I>>...};
  }
  (std::make_index_sequence<N>{});

  static Read<T> object_form(json::Object&& members, Source src) {
    T rec{};
    std::array<bool, N> seen{};
    for (json::Member& m : members) {
      const std::optional<std::size_t> i = find_name(names, m.name);
      if (!i) {
        if (schema.unknown == UnknownMembers::Skip) continue;
        return std::unexpected(msg::unknown_field(m.name, names));
      }
      if (seen[*i]) return std::unexpected(msg::duplicate_field(m.name));
      seen[*i] = true;
      if (CheckResult ok = readers[*i](rec, std::move(m.value), src); !ok)
        return std::unexpected(std::move(ok.error()));
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!seen[i] && (presences[i] == Presence::Required || presences[i] == Presence::RequiredNullable)) {
        return std::unexpected(msg::missing_field(names[i]));
      }
    }
    return rec;
  }

  static Read<T> array_form(json::Array&& elements, Source src, const Expecting& e) {
    T rec{};
    for (std::size_t i = 0; i < N; ++i) {
      if (i < elements.size()) {
        if (CheckResult ok = readers[i](rec, std::move(elements[i]), src); !ok) {
          return std::unexpected(std::move(ok.error()));
        }
      } else if (presences[i] != Presence::Optional && presences[i] != Presence::Defaulted) {
        return std::unexpected(invalid_length_at(i, e, N));
      }
    }
    if (elements.size() > N) return std::unexpected(too_long(elements.size(), src, N));
    return rec;
  }

  static Read<T> read(json::Value&& v, Source src, const Expecting& e) {
    if (v.is_object()) return object_form(std::move(v.as_object()), src);
    if (v.is_array()) return array_form(std::move(v.as_array()), src, e);
    return std::unexpected(not_a_record(v, src, e));
  }
};

template <class T>
CheckResult write_struct_members(const T& rec, json::Object& out) {
  using S = Struct<T>;
  for (std::size_t i = 0; i < S::N; ++i) {
    if (CheckResult ok = S::writers[i](rec, S::names[i], out); !ok) return ok;
  }
  return {};
}

template <class U>
struct Union {
  static constexpr auto& schema = schema_of<U>;
  static constexpr auto pointer = std::remove_cvref_t<decltype(schema)>::pointer;
  using Variant = typename member_pointer<std::remove_cv_t<decltype(pointer)>>::field;
  static constexpr std::size_t N = std::variant_size_v<Variant>;

  template <std::size_t I>
  static Read<U> read_variant(json::Value&& held) {
    using Alt = std::variant_alternative_t<I, Variant>;
    Read<Alt> alt = Struct<Alt>::read(std::move(held), Source::Held, Expecting{schema.name, schema_of<Alt>.name});
    if (!alt) return std::unexpected(std::move(alt.error()));
    U u{};
    (u.*pointer).template emplace<I>(std::move(*alt));
    return u;
  }

  using VariantFn = Read<U> (*)(json::Value&&);
  static constexpr auto variant_readers = []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<VariantFn, N>{&read_variant<I>...};
  }
  (std::make_index_sequence<N>{});

  // The tag first, wherever it stands; every other member (or element) is held back for the variant.
  static Read<U> read(json::Value&& v, Source src) {
    if (v.is_object()) {
      std::optional<std::size_t> variant;
      json::Object held;
      held.reserve(v.as_object().size());
      for (json::Member& m : v.as_object()) {
        if (m.name != schema.tag) {
          held.push_back(std::move(m));
          continue;
        }
        if (variant) return std::unexpected(msg::duplicate_field(schema.tag));
        Read<std::size_t> i = read_tag(m.value, src, schema.wire_names, schema.variant_index);
        if (!i) return std::unexpected(std::move(i.error()));
        variant = *i;
      }
      if (!variant) return std::unexpected(msg::missing_field(schema.tag));
      return variant_readers[*variant](json::Value::object(std::move(held)));
    }
    if (v.is_array()) {
      json::Array& elements = v.as_array();
      if (elements.empty()) return std::unexpected(msg::missing_field(schema.tag));
      Read<std::size_t> i = read_tag(elements.front(), src, schema.wire_names, schema.variant_index);
      if (!i) return std::unexpected(std::move(i.error()));
      json::Array held(std::make_move_iterator(elements.begin() + 1), std::make_move_iterator(elements.end()));
      return variant_readers[*i](json::Value::array(std::move(held)));
    }
    return std::unexpected(not_a_union(v, src, schema.name));
  }

  static Written write(const U& u) {
    const Variant& variant = u.*pointer;
    json::Object out;
    out.push_back({std::string(schema.tag), json::Value::string(std::string(schema.wire_names[variant.index()]))});
    CheckResult ok = std::visit([&](const auto& alt) { return write_struct_members(alt, out); }, variant);
    if (!ok) return std::unexpected(std::move(ok.error()));
    return json::Value::object(std::move(out));
  }
};

template <class T>
Read<T> read(json::Value&& v, Source src) {
  if constexpr (is_union_schema<std::remove_cvref_t<decltype(schema_of<T>)>>::value) {
    return Union<T>::read(std::move(v), src);
  } else {
    return Struct<T>::read(std::move(v), src, Expecting{{}, schema_of<T>.name});
  }
}

template <class T>
Written write(const T& rec) {
  if constexpr (is_union_schema<std::remove_cvref_t<decltype(schema_of<T>)>>::value) {
    return Union<T>::write(rec);
  } else {
    json::Object out;
    out.reserve(Struct<T>::N);
    if (CheckResult ok = write_struct_members(rec, out); !ok) return std::unexpected(std::move(ok.error()));
    return json::Value::object(std::move(out));
  }
}

template <class T>
Read<std::vector<T>> read_list(json::Value&& v, Source src) {
  return codec::list<codec::record>::read<std::vector<T>>(std::move(v), src);
}

}  // namespace detail

namespace detail {
template <class U>
CheckResult run_record_checks(const json::Value& form);
}  // namespace detail

// The validated twin of a record with checks: obtained only through try_from (and the readers that
// call it), holding exactly the members that were read. A default-constructed value is an empty
// placeholder for containers and readers, never a validated record.
template <class U>
class Checked {
 public:
  using unchecked_type = U;

  Checked() = default;

  // Writes the record's JSON form and runs its checks; the first failure is the message.
  static Read<Checked> try_from(U unchecked) {
    static_assert(detail::schema_of<U>.name.ends_with("Unchecked"), "a record with checks is named <T>Unchecked");
    Written form = U::to_value(unchecked);
    if (!form) return std::unexpected(std::move(form.error()));
    if (CheckResult ok = detail::run_record_checks<U>(*form); !ok) return std::unexpected(std::move(ok.error()));
    return Checked(std::move(unchecked));
  }

  static Read<Checked> read_from_value(json::Value v, Source src = Source::Direct) {
    Read<U> unchecked = U::read_from_value(std::move(v), src);
    if (!unchecked) return std::unexpected(std::move(unchecked.error()));
    return try_from(std::move(*unchecked));
  }

  static Read<std::vector<Checked>> read_list_from_value(json::Value v, Source src = Source::Direct) {
    return detail::read_list<Checked>(std::move(v), src);
  }

  static Written to_value(const Checked& c) { return U::to_value(c.value_); }

  const U& operator*() const noexcept { return value_; }
  const U* operator->() const noexcept { return &value_; }
  const U& unchecked() const noexcept { return value_; }
  U into_unchecked() && { return std::move(value_); }

  friend bool operator==(const Checked& a, const Checked& b) { return a.value_ == b.value_; }

 private:
  explicit Checked(U u) : value_(std::move(u)) {}
  U value_{};
};

// ---- Resolving the member names of checks while compiling (checks.h).
namespace detail {

template <class U>
inline constexpr auto checks_of = U::checks();

template <class U>
CheckResult run_record_checks(const json::Value& form) {
  return checks_of<U>.apply([&](const auto&... check) { return run_checks(form, check...); });
}

// The record type behind a member's declared type, as its JSON form nests it.
template <class F>
struct unwrapped {
  using type = F;
};
template <class F>
struct unwrapped<std::optional<F>> : unwrapped<F> {};
template <class U>
struct unwrapped<Checked<U>> : unwrapped<U> {};
template <class F>
using unwrapped_t = typename unwrapped<F>::type;

template <class T>
concept Described = requires {
  T::describe();
};

// What a check may ask of a declared member, as one value per declared type: its kind, the members of
// a record (a tagged union's tag and its variants' members together), the element type of a list.
// Each record type's table is built once per translation unit, however many checks name it, so the
// names of checks are resolved by plain loops instead of one template instantiation per check.
struct TypeInfo;
using TypeRef = const TypeInfo& (*)();
struct MemberInfo {
  std::string_view name;
  TypeRef type;
};
struct TypeInfo {
  bool any = false;  // any JSON: its type is known only when read
  bool text = false;
  bool number = false;
  bool list = false;
  TypeRef element = nullptr;  // a list's
  bool record = false;
  std::span<const MemberInfo> members;  // a record's
};

template <class F>
constexpr const TypeInfo& type_info();

template <class R, class Schema>
struct member_table;
template <class R, class... Members>
struct member_table<R, RecordSchema<Members...>> {
  static constexpr std::array<MemberInfo, sizeof...(Members)> value = schema_of<R>.members.apply([](const auto&... m) {
    return std::array<MemberInfo, sizeof...(Members)>{
        MemberInfo{m.name, &type_info<unwrapped_t<typename Members::field>>}...};
  });
};
// The tag as text, then every variant's members: a path resolves when it resolves in any variant.
template <class R, auto Ptr, std::size_t N>
struct member_table<R, UnionSchema<Ptr, N>> {
  using Variant = typename member_pointer<std::remove_cv_t<decltype(Ptr)>>::field;
  static constexpr auto value = []<std::size_t... I>(std::index_sequence<I...>) {
    constexpr std::size_t count = (1 + ... + type_info<std::variant_alternative_t<I, Variant>>().members.size());
    std::array<MemberInfo, count> out{};
    std::size_t at = 0;
    out[at++] = MemberInfo{schema_of<R>.tag, &type_info<std::string>};
    (
        [&] {
          for (const MemberInfo& m : type_info<std::variant_alternative_t<I, Variant>>().members) out[at++] = m;
        }(),
        ...);
    return out;
  }
  (std::make_index_sequence<std::variant_size_v<Variant>>{});
};

template <class F>
constexpr TypeInfo make_type_info() {
  TypeInfo info;
  if constexpr (std::is_same_v<F, json::Value>) {
    info.any = true;
  } else if constexpr (std::is_same_v<F, std::string>) {
    info.text = true;
  } else if constexpr (is_vector<F>::value) {
    info.list = true;
    info.element = &type_info<unwrapped_t<typename F::value_type>>;
  } else if constexpr (std::is_arithmetic_v<F>) {
    info.number = !std::is_same_v<F, bool>;
  } else if constexpr (Described<F>) {
    info.record = true;
    info.members = member_table<F, std::remove_cvref_t<decltype(schema_of<F>)>>::value;
  }
  return info;
}
template <class F>
inline constexpr TypeInfo type_info_v = make_type_info<F>();
template <class F>
constexpr const TypeInfo& type_info() {
  return type_info_v<F>;
}

constexpr bool has_operand_kind(const TypeInfo& type, Operand kind) {
  if (type.any) return true;
  switch (kind) {
    case Operand::Text: return type.text;
    case Operand::List: return type.list;
    case Operand::Number: return type.number;
    case Operand::Any: return true;
  }
  return false;
}

// Walks `path` ("a.b.c") through a record's declared members; at a member reached, asks `leaf` of its
// (unwrapped) declared type. False when a piece names no declared member or walks into a non-record.
template <class Leaf>
constexpr bool walk_members(const TypeInfo& type, std::string_view path, const Leaf& leaf) {
  if (!type.record) return false;
  const std::size_t dot = path.find('.');
  const std::string_view head = path.substr(0, dot);
  const bool last = dot == std::string_view::npos;
  const std::string_view rest = last ? std::string_view() : path.substr(dot + 1);
  for (const MemberInfo& m : type.members) {
    if (m.name != head) continue;
    if (last ? leaf(m.type()) : walk_members(m.type(), rest, leaf)) return true;
  }
  return false;
}

constexpr bool names_member(const TypeInfo& record, std::string_view path, Operand kind) {
  if (path.empty() || path == "$") return false;
  return walk_members(record, path, [kind](const TypeInfo& f) { return has_operand_kind(f, kind); });
}

// A key or projection path on a list element.
constexpr bool names_on_element(const TypeInfo& element, std::string_view path, bool canonical_forms) {
  constexpr std::string_view kCanonical = "$canonical";
  if (path == "$" || (canonical_forms && path == kCanonical)) return true;
  if (canonical_forms && path.size() > kCanonical.size() + 1 && path.ends_with(kCanonical) &&
      path[path.size() - kCanonical.size() - 1] == '.') {
    path.remove_suffix(kCanonical.size() + 1);
  }
  return walk_members(element, path, [](const TypeInfo&) { return true; });
}

constexpr bool names_list_keys(const TypeInfo& record, std::string_view list, std::span<const std::string_view> keys) {
  return walk_members(record, list, [keys](const TypeInfo& f) {
    if (!f.list) return false;
    for (std::string_view key : keys) {
      if (!names_on_element(f.element(), key, true)) return false;
    }
    return true;
  });
}

constexpr bool names_element_path(const TypeInfo& record, std::string_view list, std::string_view path) {
  return walk_members(record, list,
                      [path](const TypeInfo& f) { return f.list && names_on_element(f.element(), path, false); });
}

template <class T>
constexpr bool names_member(std::string_view path, Operand kind) {
  return names_member(type_info<unwrapped_t<T>>(), path, kind);
}
template <class T>
constexpr bool names_list_keys(std::string_view list, std::span<const std::string_view> keys) {
  return names_list_keys(type_info<unwrapped_t<T>>(), list, keys);
}
template <class T>
constexpr bool names_element_path(std::string_view list, std::string_view path) {
  return names_element_path(type_info<unwrapped_t<T>>(), list, path);
}

}  // namespace detail

}  // namespace varnel::schemas

// Inside a record or tagged-union struct: declares its reader, list reader and writer.
#define VARNEL_RECORD(T)                                                                                  \
  static ::varnel::schemas::Read<T> read_from_value(                                                      \
      ::varnel::json::Value value, ::varnel::schemas::Source source = ::varnel::schemas::Source::Direct); \
  static ::varnel::schemas::Read<std::vector<T>> read_list_from_value(                                    \
      ::varnel::json::Value value, ::varnel::schemas::Source source = ::varnel::schemas::Source::Direct); \
  static ::varnel::schemas::Written to_value(const T& r)

// In the record's .cpp (inside its namespace): defines them from the record's description.
#define VARNEL_RECORD_IMPL(T)                                                                                    \
  ::varnel::schemas::Read<T> T::read_from_value(::varnel::json::Value value, ::varnel::schemas::Source source) { \
    return ::varnel::schemas::detail::read<T>(std::move(value), source);                                         \
  }                                                                                                              \
  ::varnel::schemas::Read<std::vector<T>> T::read_list_from_value(::varnel::json::Value value,                   \
                                                                  ::varnel::schemas::Source source) {            \
    return ::varnel::schemas::detail::read_list<T>(std::move(value), source);                                    \
  }                                                                                                              \
  ::varnel::schemas::Written T::to_value(const T& r) { return ::varnel::schemas::detail::write<T>(r); }

// The same for a record template that tells a family of records once (each instantiation is one
// record): defines them for every instantiation; the .cpp then instantiates the template explicitly for
// each member of the family.
#define VARNEL_RECORD_TEMPLATE_IMPL(Template)                                                           \
  template <class P>                                                                                    \
  ::varnel::schemas::Read<Template<P>> Template<P>::read_from_value(::varnel::json::Value value,        \
                                                                    ::varnel::schemas::Source source) { \
    return ::varnel::schemas::detail::read<Template<P>>(std::move(value), source);                      \
  }                                                                                                     \
  template <class P>                                                                                    \
  ::varnel::schemas::Read<std::vector<Template<P>>> Template<P>::read_list_from_value(                  \
      ::varnel::json::Value value, ::varnel::schemas::Source source) {                                  \
    return ::varnel::schemas::detail::read_list<Template<P>>(std::move(value), source);                 \
  }                                                                                                     \
  template <class P>                                                                                    \
  ::varnel::schemas::Written Template<P>::to_value(const Template<P>& r) {                              \
    return ::varnel::schemas::detail::write<Template<P>>(r);                                            \
  }
