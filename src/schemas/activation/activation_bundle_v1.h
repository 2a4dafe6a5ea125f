#pragma once
// The activation bundle: one candidate sealed with the readiness report that found it ready, an optional
// approval of its configuration revision, approval-policy digests, a signature set and its own digest,
// `activation_bundle_sha256`, over its written form (see the self-hash below). Its signatures are read for
// form only. Checks of its own it has none: its member readers test it whole.

#include <optional>
#include <string>
#include <string_view>

#include "schemas/activation/activation_candidate_v1.h"
#include "schemas/runtime/record.h"
#include "schemas/runtime/self_hash.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

struct ActivationBundleV1_ActivationBundleReadinessUnchecked {
  std::string report_id;
  std::string report_sha256;
  std::string phase;
  std::string valid_until;  // a 27-character timestamp, never compared with a clock
  std::string signature_policy_sha256;

  VARNEL_RECORD(ActivationBundleV1_ActivationBundleReadinessUnchecked);
  static constexpr auto describe() {
    using T = ActivationBundleV1_ActivationBundleReadinessUnchecked;
    return record("ActivationBundleV1__ActivationBundleReadinessUnchecked", required<&T::report_id>("report_id"),
                  required<&T::report_sha256, codec::sha256_hex>("report_sha256"),
                  required<&T::phase, codec::pinned<"activation">>("phase"),
                  required<&T::valid_until, codec::ts_iso_micros>("valid_until"),
                  required<&T::signature_policy_sha256, codec::sha256_hex>("signature_policy_sha256"));
  }
  static constexpr auto checks() {
    return record_checks<ActivationBundleV1_ActivationBundleReadinessUnchecked>(
        min_length("report_id", 3), max_length("report_id", 128), character_class("report_id", "identifier"));
  }
  friend bool operator==(const ActivationBundleV1_ActivationBundleReadinessUnchecked&,
                         const ActivationBundleV1_ActivationBundleReadinessUnchecked&) = default;
};
using ActivationBundleV1_ActivationBundleReadiness = Checked<ActivationBundleV1_ActivationBundleReadinessUnchecked>;

struct ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked {
  std::string approval_id;
  std::string approval_sha256;
  std::string signature_policy_sha256;

  VARNEL_RECORD(ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked);
  static constexpr auto describe() {
    using T = ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked;
    return record("ActivationBundleV1__ActivationBundleRevisionApprovalUnchecked",
                  required<&T::approval_id>("approval_id"),
                  required<&T::approval_sha256, codec::sha256_hex>("approval_sha256"),
                  required<&T::signature_policy_sha256, codec::sha256_hex>("signature_policy_sha256"));
  }
  static constexpr auto checks() {
    return record_checks<ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked>(
        min_length("approval_id", 3), max_length("approval_id", 128), character_class("approval_id", "identifier"));
  }
  friend bool operator==(const ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked&,
                         const ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked&) = default;
};
using ActivationBundleV1_ActivationBundleRevisionApproval =
    Checked<ActivationBundleV1_ActivationBundleRevisionApprovalUnchecked>;

struct ActivationBundleV1 {
  static constexpr std::string_view kSchema = "varnel.activation_bundle.v1";

  std::string schema;
  ActivationCandidateV1 candidate;
  ActivationBundleV1_ActivationBundleReadiness readiness;
  std::optional<ActivationBundleV1_ActivationBundleRevisionApproval> revision_approval;
  std::string activation_approval_policy_sha256;
  std::string activation_approval_policy_head_sha256;
  std::optional<std::string> approval_authority_snapshot_sha256;
  std::string activation_bundle_sha256;
  std::string activation_signature_policy_sha256;
  SignatureSetV1 activation_signature_set;

  VARNEL_RECORD(ActivationBundleV1);
  static constexpr auto describe() {
    using T = ActivationBundleV1;
    using codec::sha256_hex;
    return record(
        "ActivationBundleV1", required<&T::schema, codec::pinned<"varnel.activation_bundle.v1">>("schema"),
        required<&T::candidate>("candidate"), required<&T::readiness>("readiness"),
        required_nullable<&T::revision_approval>("revision_approval"),
        required<&T::activation_approval_policy_sha256, sha256_hex>("activation_approval_policy_sha256"),
        required<&T::activation_approval_policy_head_sha256, sha256_hex>("activation_approval_policy_head_sha256"),
        required_nullable<&T::approval_authority_snapshot_sha256, sha256_hex>("approval_authority_snapshot_sha256"),
        required<&T::activation_bundle_sha256, sha256_hex>("activation_bundle_sha256"),
        required<&T::activation_signature_policy_sha256, sha256_hex>("activation_signature_policy_sha256"),
        required<&T::activation_signature_set>("activation_signature_set"));
  }
  friend bool operator==(const ActivationBundleV1&, const ActivationBundleV1&) = default;
};

// The self-hash: SHA-256 of "varnel.activation_bundle.v1", a line feed and the canonical JSON of the
// written form without `activation_bundle_sha256` and `activation_signature_set`. Being taken over the
// typed form written back, it does not depend on member order, spacing, escapes or array forms received.
inline constexpr SelfHashConvention kActivationBundleV1SelfHash{"varnel.activation_bundle.v1",
                                                                "activation_bundle_sha256", "activation_signature_set"};

Read<json::Value> activationbundlev1_canonical_preimage(const ActivationBundleV1& bundle);
Read<std::string> activationbundlev1_canonical_bytes(const ActivationBundleV1& bundle);
// True when the stored self-hash matches; a mismatch is false, not an error.
Read<bool> activationbundlev1_verify_self_hash(const ActivationBundleV1& bundle);

}  // namespace varnel::schemas
