#pragma once
// A look at a JSON value's outline, without copying it, before a reader that consumes its input is
// given a copy: whether the value could read as a record at all. Callers that try several formats in
// turn copy the value only for the formats whose outline fits.

#include <array>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "platform/json/value.h"
#include "schemas/runtime/codec.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

// False when the record's reader certainly refuses the value: neither an object nor an array; an
// object with an undeclared member (unless the record skips them), a repeated member or without a
// required member; an array longer than the member table. True promises nothing: the members' own
// readers and the record's checks still decide.
template <class T>
bool may_read_as(const json::Value& v) {
  constexpr auto& schema = detail::schema_of<T>;
  static_assert(!detail::is_union_schema<std::remove_cvref_t<decltype(schema)>>::value, "records only");
  static constexpr auto names =
      schema.members.apply([](const auto&... m) { return std::array<std::string_view, sizeof...(m)>{m.name...}; });
  static constexpr auto presences =
      schema.members.apply([](const auto&... m) { return std::array<Presence, sizeof...(m)>{m.presence...}; });

  if (v.is_array()) return v.as_array().size() <= names.size();
  if (!v.is_object()) return false;
  std::array<bool, names.size()> seen{};
  for (const json::Member& m : v.as_object()) {
    const std::optional<std::size_t> i = detail::find_name(names, m.name);
    if (!i) {
      if (schema.unknown == UnknownMembers::Skip) continue;
      return false;
    }
    if (seen[*i]) return false;
    seen[*i] = true;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!seen[i] && (presences[i] == Presence::Required || presences[i] == Presence::RequiredNullable)) return false;
  }
  return true;
}

}  // namespace varnel::schemas
