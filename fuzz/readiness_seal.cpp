// The readiness seal, as `config-seal` meets it: the configuration body, then, each after a NUL byte,
// the active-revision pointer and the activation bundle, both read as JSON and then as their records.
// For every input:
//   - when the seal holds, the sealed identity is the bundle's (its revision, its digests, its
//     self-hash, which holds) and the pointer's, and its hashes are the body's own identity;
//   - a refusal carries one of the three codes of this check, and says why truly: an unreadable body
//     has no identity, a hash mismatch is between the body's identity and the sealed hashes, a pointer
//     mismatch names one of the compared members.

#include <algorithm>
#include <string_view>

#include "fuzz_support.h"
#include "governance/config_identity.h"
#include "governance/seal.h"
#include "platform/json/reader.h"

using namespace varnel;

namespace {

using outcome::RefusalCode;

// The pointer's members the seal compares with the bundle, in its order.
constexpr std::string_view kSealComparedMembers[] = {
    "activation_bundle_sha256",
    "activation_candidate_sha256",
    "revision_id",
    "config_revision_sha256",
    "effective_config_hash",
    "raw_config_hash",
    "runtime_dependency_predicate_set_sha256",
    "resolved_enforcement_plan_sha256",
    "policy_document_sha256",
    "interpretation_sha256",
    "charter_version_sha256",
    "config_signer_trust_domain_id",
    "config_signer_trust_manifest_sha256",
};

template <class Record>
std::optional<Record> seal_input(std::optional<std::string_view> bytes) {
  if (!bytes) return std::nullopt;
  auto value = json::parse(*bytes);
  if (!value) return std::nullopt;
  auto record = Record::read_from_value(std::move(*value));
  if (!record) return std::nullopt;
  return std::move(*record);
}

void check_sealed(std::string_view config, const schemas::ActiveConfigRevisionV1& pointer,
                  const schemas::ActivationBundleV1& bundle, const seal::SealedIdentity& sealed) {
  const auto& sealed_configuration = *bundle.candidate->configuration;
  fuzz::require(sealed.revision_id == sealed_configuration.revision_id &&
                    sealed.config_revision_sha256 == sealed_configuration.config_revision_sha256 &&
                    sealed.effective_config_hash == sealed_configuration.effective_config_hash &&
                    sealed.raw_config_hash == sealed_configuration.raw_config_hash &&
                    sealed.activation_bundle_sha256 == bundle.activation_bundle_sha256,
                "the sealed identity is the bundle's");
  fuzz::require(sealed.revision_id == pointer->revision_id &&
                    sealed.config_revision_sha256 == pointer->config_revision_sha256 &&
                    sealed.effective_config_hash == pointer->effective_config_hash &&
                    sealed.raw_config_hash == pointer->raw_config_hash &&
                    sealed.activation_bundle_sha256 == pointer->activation_bundle_sha256,
                "the sealed identity is the pointer's");
  const schemas::Read<bool> self_hash = schemas::activationbundlev1_verify_self_hash(bundle);
  fuzz::require(self_hash.has_value() && *self_hash, "a sealing bundle's self-hash holds");
  auto identity = config_identity::canonical_config_identity(config);
  fuzz::require(identity.has_value() && identity->canonical_sha256 == sealed.effective_config_hash &&
                    identity->raw_sha256 == sealed.raw_config_hash,
                "the sealed hashes are the body's identity");
}

void check_refused(std::string_view config, const schemas::ActivationBundleV1& bundle,
                   const outcome::Refusal& refusal) {
  auto identity = config_identity::canonical_config_identity(config);
  const auto& sealed_configuration = *bundle.candidate->configuration;
  switch (refusal.code) {
    case RefusalCode::ConfigCandidateUnreadable:
      fuzz::require(!identity.has_value(), "an unreadable body has no identity");
      break;
    case RefusalCode::ConfigHashMismatch:
      fuzz::require(identity.has_value() && (identity->canonical_sha256 != sealed_configuration.effective_config_hash ||
                                             identity->raw_sha256 != sealed_configuration.raw_config_hash),
                    "a hash mismatch is one between the body and the seal");
      break;
    case RefusalCode::ConfigPointerMismatch:
      fuzz::require(std::ranges::find(kSealComparedMembers, refusal.detail) != std::end(kSealComparedMembers),
                    "a pointer mismatch names a compared member");
      break;
    default: fuzz::require(false, "the seal refuses with its own three codes only");
  }
}

}  // namespace

VARNEL_FUZZ_ENTRY(readiness_seal) {
  const auto [config, pointer_bytes, bundle_bytes] = fuzz::split_inputs<3>(fuzz::text_of(data, size));
  const auto pointer = seal_input<schemas::ActiveConfigRevisionV1>(pointer_bytes);
  const auto bundle = seal_input<schemas::ActivationBundleV1>(bundle_bytes);
  if (!pointer || !bundle) return 0;

  auto sealed = seal::verify_seal(*config, *pointer, *bundle);
  if (sealed) {
    check_sealed(*config, *pointer, *bundle, *sealed);
  } else {
    check_refused(*config, *bundle, sealed.error());
  }
  return 0;
}
