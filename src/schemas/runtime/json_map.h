#pragma once
// A member that holds any JSON object: member names are free and values are kept unchanged, for the
// record's own checks to judge. Any other JSON value is an invalid type expecting "a map".

#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/json/value.h"
#include "schemas/runtime/messages.h"

namespace varnel::schemas {

namespace expecting {
inline constexpr std::string_view kMap = "a map";
}  // namespace expecting

namespace codec {

struct json_map {
  template <class M>
  static Read<M> read(json::Value&& v, Source src) {
    static_assert(std::is_same_v<M, json::Value>, "a map member holds json::Value");
    if (!v.is_object()) return std::unexpected(msg::invalid_type(v, src, expecting::kMap));
    return std::move(v);
  }
  template <class M>
  static Written write(const M& m) {
    return m;
  }
};

}  // namespace codec
}  // namespace varnel::schemas
