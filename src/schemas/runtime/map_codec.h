#pragma once
// Map members: a JSON object read as a map from member name to value, held (and written back) in
// ascending byte order of the names, whatever order the document gave. The values are read by an
// element codec (any JSON value unless named):
//
//   JsonMap claims;                                   // std::map<std::string, json::Value>
//   required<&T::claims, codec::map<>>("claims")       // "invalid type: <found>, expected a map"

#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/json/value.h"
#include "schemas/runtime/codec.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas {

namespace expecting {
inline constexpr std::string_view kMap = "a map";
}  // namespace expecting

// std::string compares through char_traits<char>, which orders bytes as unsigned char: byte order.
template <class V>
using MapOf = std::map<std::string, V, std::less<>>;
using JsonMap = MapOf<json::Value>;

namespace codec {

template <class Element = deduce>
struct map {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    if (!v.is_object()) return std::unexpected(msg::invalid_type(v, src, expecting::kMap));
    M out;
    for (json::Member& m : v.as_object()) {
      auto value = Element::template read<typename M::mapped_type>(std::move(m.value), src);
      if (!value) return std::unexpected(std::move(value.error()));
      // A name given twice (only a value built in memory can) keeps its last value, as the JSON reader does.
      out.insert_or_assign(std::move(m.name), std::move(*value));
    }
    return out;
  }
  template <class M>
  static Written write(const M& m) {
    json::Object out;
    out.reserve(m.size());
    for (const auto& [name, value] : m) {
      Written w = Element::template write<typename M::mapped_type>(value);
      if (!w) return w;
      out.push_back({name, std::move(*w)});
    }
    return json::Value::object(std::move(out));
  }
};

// A JSON object held whole as a json::Value, its members in document order and unchanged, for the
// record's own checks to judge; any other JSON value is an invalid type expecting "a map".
struct json_object {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, json::Value>, "a JSON object member holds json::Value");
    if (!v.is_object()) return std::unexpected(msg::invalid_type(v, src, expecting::kMap));
    return std::move(v);
  }
  template <class M>
  static Written write(const M& m) {
    return m;
  }
};

}  // namespace codec

// The JSON object a map of JSON values writes: its members in the map's (byte) order.
inline json::Value to_object(const JsonMap& map) { return *codec::map<codec::any>::write(map); }

}  // namespace varnel::schemas
