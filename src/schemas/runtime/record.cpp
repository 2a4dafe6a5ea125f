// The generated record reader's out-of-line code: reading a union's tag, and the messages for a value
// that is no record, no union, or an array of the wrong length.

#include "schemas/runtime/record.h"

#include "platform/json/number.h"

namespace varnel::schemas::detail {

// Supplies the parts of record and union reading that do not depend on the record type, so the
// templates in record.h share one copy. read_tag turns a union's tag into the variant position
// that selects a reader, and the other functions build error texts, with Expecting::text naming
// the record only once an error needs it.
std::string Expecting::text() const {
  std::string s = union_name.empty() ? "struct " : "struct variant ";
  if (!union_name.empty()) s.append(union_name).append("::");
  return s.append(name);
}

Read<std::size_t> read_tag(const json::Value& v, Source src, std::span<const std::string_view> names,
                           bool variant_index) {
  if (v.is_string()) return unit_variant_from_name(v.as_string(), names);
  if (variant_index && v.is_number()) {
    // A number that as_u64 does not take falls through to the invalid type error. With three
    // names, 2 is accepted and 3 is an invalid value.
    if (auto i = json::as_u64(v.number_text())) {
      if (*i < names.size()) return static_cast<std::size_t>(*i);
      return std::unexpected(msg::invalid_value("integer `" + std::to_string(*i) + "`",
                                                "variant index 0 <= i < " + std::to_string(names.size())));
    }
  }
  return std::unexpected(msg::invalid_type(v, src, expecting::kVariantIdentifier));
}

std::string invalid_length_at(std::size_t position, const Expecting& e, std::size_t n) {
  return msg::invalid_length(position, msg::with_elements(e.text(), n));
}

std::string too_long(std::size_t length, Source src, std::size_t n) {
  // `n`, the declared member count, appears only for held values.
  return msg::invalid_length(length,
                             src == Source::Held ? msg::in_sequence(n) : std::string(expecting::kFewerElements));
}

std::string not_a_record(const json::Value& v, Source src, const Expecting& e) {
  return msg::invalid_type(v, src, e.text());
}

std::string not_a_union(const json::Value& v, Source src, std::string_view union_name) {
  std::string expected = "internally tagged enum ";
  return msg::invalid_type(v, src, expected.append(union_name));
}

}  // namespace varnel::schemas::detail
