/*
 * Defines two independent records that differ in how they are checked. The event has limits that
 * its member types cannot express, so it carries checks() and is used through the Checked alias.
 * The network reference is fully constrained by its codecs and is used as the plain struct.
 */
#pragma once
// The context of an event attestation (`event`) and the network state a v3 attestation refers to
// (`network_attestation`).

#include <string>
#include <vector>

#include "schemas/runtime/map_codec.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct AttestationV3_EventUnchecked {
  std::string event_type;
  std::string subject;
  JsonMap claims;  // any members and values, written back in byte order of the names
  // The defaulted == compares this list in order, so the same entries in another order make two
  // unequal events.
  std::vector<std::string> related_attestations;

  VARNEL_RECORD(AttestationV3_EventUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_EventUnchecked;
    return record("AttestationV3__EventUnchecked", required<&T::event_type>("event_type"),
                  required<&T::subject>("subject"), required<&T::claims, codec::map<>>("claims"),
                  required<&T::related_attestations>("related_attestations"));
  }
  // The claims get no rule here. The related attestations may be an empty list, but a repeated
  // entry fails unique, so a list of A, B, A is refused.
  static constexpr auto checks() {
    return record_checks<AttestationV3_EventUnchecked>(
        min_length("event_type", 1), max_length("event_type", 128), character_class("event_type", "identifier"),
        min_length("subject", 1), max_length("subject", 256), character_class("subject", "reference"),
        max_items("related_attestations", 256), unique("related_attestations", "$canonical"));
  }
  friend bool operator==(const AttestationV3_EventUnchecked&, const AttestationV3_EventUnchecked&) = default;
};
using AttestationV3_Event = Checked<AttestationV3_EventUnchecked>;

// Has no checks() and no Checked alias: the u64 and SHA-256 codecs named in describe() carry the
// whole check of form.
struct AttestationV3_NetworkReference {
  std::string heartbeat_epoch;
  std::string network_state_hash;

  VARNEL_RECORD(AttestationV3_NetworkReference);
  static constexpr auto describe() {
    using T = AttestationV3_NetworkReference;
    return record("AttestationV3__NetworkReference",
                  required<&T::heartbeat_epoch, codec::u64_string>("heartbeat_epoch"),
                  required<&T::network_state_hash, codec::sha256_hex>("network_state_hash"));
  }
  friend bool operator==(const AttestationV3_NetworkReference&, const AttestationV3_NetworkReference&) = default;
};

}  // namespace varnel::schemas
