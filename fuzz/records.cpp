// Every generated record: the first byte chooses the record (its place in schemas::AllRecords, modulo
// their number), the rest is read through the strict JSON reader. Any bytes give a record or a message,
// and a record read is written and reads back to the same form. A record joins by joining the list.

#include <array>
#include <string_view>

#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "schemas/all_records.h"

using namespace varnel;

namespace {

template <class Record>
void read_record(std::string_view text) {
  auto document = json::parse_strict(text);
  if (!document) return;
  auto record = Record::read_from_value(std::move(*document));
  if (!record) return;
  auto form = Record::to_value(*record);
  fuzz::require(form.has_value(), "a record read is written");
  auto again = Record::read_from_value(*form);
  fuzz::require(again.has_value(), "a written record reads back");
  fuzz::require(Record::to_value(*again) == form, "a written record reads back to the same form");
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
