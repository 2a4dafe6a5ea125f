/*
 * Expands the record macro for the revision and forwards the three self-hash functions to shared
 * helpers. All pass the same convention, so preimage, bytes and verification leave out the same
 * members.
 */
#include "schemas/config_revision/config_revision_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ConfigRevisionV1Unchecked)

Read<json::Value> configrevisionv1_canonical_preimage(const ConfigRevisionV1& revision) {
  return self_hash_preimage_of(revision, kConfigRevisionV1SelfHash);
}

Read<std::string> configrevisionv1_canonical_bytes(const ConfigRevisionV1& revision) {
  return self_hash_canonical_bytes_of(revision, kConfigRevisionV1SelfHash);
}

Read<bool> configrevisionv1_verify_self_hash(const ConfigRevisionV1& revision) {
  return verify_self_hash_of(revision, kConfigRevisionV1SelfHash);
}

}  // namespace varnel::schemas
