/*
 * Gives the bundle and its two nested records their record implementations, and answers the three
 * self-hash calls by passing the bundle with one shared convention to the generic functions, so
 * all three leave out the same members.
 */
#include "schemas/activation/activation_bundle_v1.h"

namespace varnel::schemas {

VARNEL_RECORD_IMPL(ActivationBundleV1_ActivationBundleReadinessUnchecked)
VARNEL_RECORD_IMPL(ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked)
VARNEL_RECORD_IMPL(ActivationBundleV1)

Read<json::Value> activationbundlev1_canonical_preimage(const ActivationBundleV1& bundle) {
  return self_hash_preimage_of(bundle, kActivationBundleV1SelfHash);
}

Read<std::string> activationbundlev1_canonical_bytes(const ActivationBundleV1& bundle) {
  return self_hash_canonical_bytes_of(bundle, kActivationBundleV1SelfHash);
}

Read<bool> activationbundlev1_verify_self_hash(const ActivationBundleV1& bundle) {
  return verify_self_hash_of(bundle, kActivationBundleV1SelfHash);
}

}  // namespace varnel::schemas
