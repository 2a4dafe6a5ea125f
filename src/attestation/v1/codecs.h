#pragma once
// Member readers and writers of the verifier's own records, beside the record runtime's: integers
// carried as decimal strings (or plain JSON integers on input), and 32-bit floats rounded from the
// number's exact decimal text.

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>

#include "core/decimal_string.h"
#include "platform/json/int128.h"
#include "platform/json/value.h"
#include "schemas/runtime/messages.h"

namespace varnel::v1 {

// The nearest 32-bit float to a JSON number's decimal text; beyond the float range an infinity, below
// it a signed zero.
float round_to_f32(const std::string& number_text);
// The shortest decimal text that reads back as the same float ("0.7" for the float nearest 0.7), or
// null for an infinity.
json::Value f32_wire_form(float f);

namespace codec {

// An unsigned 64-bit integer by the lenient decimal-string reader; written as a decimal string.
struct decimal_u64 {
  template <class M>
  static schemas::Read<M> read(json::Value&& v, schemas::Source) {
    static_assert(std::is_same_v<M, std::uint64_t>);
    return decimal_string::read_u64(v);
  }
  template <class M>
  static schemas::Written write(const M& m) {
    return decimal_string::write_u64(m);
  }
};

// The same for unsigned 128-bit integers.
struct decimal_u128 {
  template <class M>
  static schemas::Read<M> read(json::Value&& v, schemas::Source) {
    static_assert(std::is_same_v<M, u128>);
    return decimal_string::read_u128(v);
  }
  template <class M>
  static schemas::Written write(const M& m) {
    return decimal_string::write_u128(m);
  }
};

// Any JSON number, rounded to the nearest 32-bit float; written in its wire form.
struct f32 {
  template <class M>
  static schemas::Read<M> read(json::Value&& v, schemas::Source src) {
    static_assert(std::is_same_v<M, float>);
    if (!v.is_number()) return std::unexpected(schemas::msg::invalid_type(v, src, "f32"));
    return round_to_f32(v.number_text());
  }
  template <class M>
  static schemas::Written write(const M& m) {
    return f32_wire_form(m);
  }
};

}  // namespace codec
}  // namespace varnel::v1
