// Every generated record: the first byte chooses the record (its place in schemas::AllRecords, modulo
// their number), the rest is read through the strict JSON reader. Any bytes give a record or a message,
// and a record read is written and its written form reads back. A double is written in the shortest text
// that reads back as the same double, and a non-finite one as null, which reads back as absent; a number
// beyond a double's range reads as infinite. So a record read from a document without such a number reads
// back to the same form, and any written form, once read back and written again, stays as it is. A record
// joins by joining the list.

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "schemas/all_records.h"

using namespace varnel;

namespace {

// Whether a number in `v` lies beyond a double's range.
bool holds_infinite_number(const json::Value& v) {
  if (v.is_number()) return std::isinf(std::strtod(v.number_text().c_str(), nullptr));
  if (v.is_array()) {
    for (const json::Value& e : v.as_array()) {
      if (holds_infinite_number(e)) return true;
    }
  } else if (v.is_object()) {
    for (const json::Member& m : v.as_object()) {
      if (holds_infinite_number(m.value)) return true;
    }
  }
  return false;
}

template <class Record>
void read_record(std::string_view text) {
  auto document = json::parse_strict(text);
  if (!document) return;
  const bool finite = !holds_infinite_number(*document);
  auto record = Record::read_from_value(std::move(*document));
  if (!record) return;
  auto form = Record::to_value(*record);
  fuzz::require(form.has_value(), "a record read is written");
  auto again = Record::read_from_value(*form);
  fuzz::require(again.has_value(), "a written record reads back");
  auto form_again = Record::to_value(*again);
  fuzz::require(form_again.has_value(), "a record read back is written");
  if (finite) fuzz::require(form_again == form, "a record without an infinite number reads back to the same form");
  auto third = Record::read_from_value(*form_again);
  fuzz::require(third.has_value() && Record::to_value(*third) == form_again,
                "a written form read back and written again stays as it is");
}

template <class... Records>
constexpr auto readers(schemas::RecordList<Records...>) {
  return std::array<void (*)(std::string_view), sizeof...(Records)>{&read_record<Records>...};
}

constexpr auto kReaders = readers(schemas::AllRecords{});

}  // namespace

VARNEL_FUZZ_ENTRY(records) {
  if (size == 0) return 0;
  kReaders[data[0] % kReaders.size()](fuzz::text_of(data + 1, size - 1));
  return 0;
}
