// Reading and canonical writing: the canonical text of a value read reads back and canonicalises to
// the same bytes.

#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"

using namespace varnel;

VARNEL_FUZZ_ENTRY(canonical) {
  auto value = json::parse(fuzz::text_of(data, size));
  if (!value) return 0;
  auto canonical = json::write_canonical(*value);
  if (!canonical) return 0;  // a number beyond a double
  auto again = json::parse(*canonical);
  fuzz::require(again.has_value(), "canonical text reads back");
  auto twice = json::write_canonical(*again);
  fuzz::require(twice.has_value(), "canonical text canonicalises");
  fuzz::require(*twice == *canonical, "canonical text canonicalises to the same bytes");
  return 0;
}
