// The strict JSON reader: any bytes give a value or a message; what it accepts the general reader
// accepts too, and a value read, written compact, reads back as the same value.

#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

using namespace varnel;

VARNEL_FUZZ_ENTRY(json_strict) {
  const std::string_view text = fuzz::text_of(data, size);
  auto value = json::parse_strict(text);
  if (!value) {
    (void)value.error().to_string();
    return 0;
  }
  fuzz::require(json::parse(text).has_value(), "the general reader accepts what the strict one does");
  auto again = json::parse_strict(json::write_compact(*value));
  fuzz::require(again.has_value(), "written text reads back");
  fuzz::require(*again == *value, "written text reads back as the same value");
  return 0;
}
