// The general JSON reader: any bytes give a value or a message, and a value read, written compact or
// pretty, reads back as the same value.

#include <string>

#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

using namespace varnel;

VARNEL_FUZZ_ENTRY(json) {
  auto value = json::parse(fuzz::text_of(data, size));
  if (!value) {
    (void)value.error().to_string();
    return 0;
  }
  for (const std::string& text : {json::write_compact(*value), json::write_pretty(*value)}) {
    auto again = json::parse(text);
    fuzz::require(again.has_value(), "written text reads back");
    fuzz::require(*again == *value, "written text reads back as the same value");
  }
  return 0;
}
