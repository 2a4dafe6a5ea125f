/*
 * Passes the same kControlCatalogV1SelfHash to the preimage, the canonical bytes and the
 * verification, so that all three leave out the same members; a change to the convention reaches
 * them together.
 */
#include "schemas/control_catalog/control_catalog_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ControlCatalogV1Unchecked)

Read<json::Value> controlcatalogv1_canonical_preimage(const ControlCatalogV1& catalog) {
  return self_hash_preimage_of(catalog, kControlCatalogV1SelfHash);
}

Read<std::string> controlcatalogv1_canonical_bytes(const ControlCatalogV1& catalog) {
  return self_hash_canonical_bytes_of(catalog, kControlCatalogV1SelfHash);
}

Read<bool> controlcatalogv1_verify_self_hash(const ControlCatalogV1& catalog) {
  return verify_self_hash_of(catalog, kControlCatalogV1SelfHash);
}

}  // namespace varnel::schemas
