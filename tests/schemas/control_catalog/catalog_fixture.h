#pragma once
// The control catalog's fixture, which its reading and its self-hash tests both start from.

#include "platform/json/value.h"
#include "schemas/record_fixtures.h"

namespace varnel::schemas::test {

// The valid fixture, read once.
inline const json::Value& catalog_fixture() {
  static const json::Value value = record_fixture("ControlCatalogV1");
  return value;
}

}  // namespace varnel::schemas::test
