#pragma once
// Where a capability status statement stands: the issuer's epoch and the status epoch. Pure data.

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct CapabilityStatusCoordinateV1 {
  std::string issuer_epoch;  // canonical decimal u64 texts
  std::string status_epoch;

  VARNEL_RECORD(CapabilityStatusCoordinateV1);
  static constexpr auto describe() {
    using T = CapabilityStatusCoordinateV1;
    return record("CapabilityStatusCoordinateV1", required<&T::issuer_epoch, codec::u64_string>("issuer_epoch"),
                  required<&T::status_epoch, codec::u64_string>("status_epoch"));
  }
  friend bool operator==(const CapabilityStatusCoordinateV1&, const CapabilityStatusCoordinateV1&) = default;
};

}  // namespace varnel::schemas
