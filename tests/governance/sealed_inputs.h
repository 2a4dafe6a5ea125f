#pragma once
// A configuration body, an active-revision pointer and an activation bundle that seal one another: the
// record fixtures, with the bundle's sealed configuration hashes set to the body's identity, its
// self-hash recomputed, and the pointer's members set to the bundle's.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

#include "governance/config_identity.h"
#include "platform/json/value.h"
#include "schemas/activation/activation_bundle_v1.h"
#include "schemas/record_fixtures.h"

namespace varnel::readiness::test {

inline constexpr std::string_view kSealedConfig =
    "# the sealed body\n[server]\nport = 8080\n\n[judge]\ndaily_cap_usd = 5\nenabled = true\n";

// Each member the seal compares: its name in the pointer and its path in the bundle, in the seal's order.
struct ComparedMember {
  std::string_view pointer;
  std::string_view bundle;
};
inline constexpr ComparedMember kComparedMembers[] = {
    {"activation_bundle_sha256", "activation_bundle_sha256"},
    {"activation_candidate_sha256", "candidate.activation_candidate_sha256"},
    {"revision_id", "candidate.configuration.revision_id"},
    {"config_revision_sha256", "candidate.configuration.config_revision_sha256"},
    {"effective_config_hash", "candidate.configuration.effective_config_hash"},
    {"raw_config_hash", "candidate.configuration.raw_config_hash"},
    {"runtime_dependency_predicate_set_sha256", "candidate.runtime_dependencies.predicate_set_sha256"},
    {"resolved_enforcement_plan_sha256", "candidate.enforcement_plan.resolved_enforcement_plan_sha256"},
    {"policy_document_sha256", "candidate.policy.policy_document_sha256"},
    {"interpretation_sha256", "candidate.interpretation.interpretation_sha256"},
    {"charter_version_sha256", "candidate.charter.charter_version_sha256"},
    {"config_signer_trust_domain_id", "candidate.configuration.config_signer_trust_domain_id"},
    {"config_signer_trust_manifest_sha256", "candidate.configuration.config_signer_trust_manifest_sha256"},
};

// The value at a dotted path of object member names.
inline const json::Value& at(const json::Value& v, std::string_view path) {
  const json::Value* here = &v;
  while (here != nullptr && !path.empty()) {
    const std::size_t dot = path.find('.');
    here = here->find(path.substr(0, dot));
    path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
  }
  static const json::Value kAbsent;
  EXPECT_NE(here, nullptr) << path;
  return here != nullptr ? *here : kAbsent;
}

// The self-hash of a bundle document, as the reader writes it back; empty when it does not read.
inline std::string bundle_self_hash(const json::Value& bundle) {
  auto read = schemas::ActivationBundleV1::read_from_value(bundle);
  if (!read) {
    ADD_FAILURE() << read.error();
    return {};
  }
  schemas::Written form = schemas::ActivationBundleV1::to_value(*read);
  return form ? schemas::compute_self_hash(std::move(*form), schemas::kActivationBundleV1SelfHash).value_or("") : "";
}

struct SealedInputs {
  std::string config;
  json::Value pointer;
  json::Value bundle;

  // After an edit of the bundle: its self-hash anew, and the pointer's copy of each compared member.
  void reseal() {
    bundle.set("activation_bundle_sha256", json::Value::string(bundle_self_hash(bundle)));
    for (const ComparedMember& m : kComparedMembers) pointer.set(m.pointer, at(bundle, m.bundle));
  }
};

inline SealedInputs sealed_inputs(std::string_view config = kSealedConfig) {
  SealedInputs in{std::string(config), schemas::test::record_fixture("ActiveConfigRevisionV1"),
                  schemas::test::record_fixture("ActivationBundleV1")};
  auto identity = config_identity::canonical_config_identity(config);
  EXPECT_TRUE(identity.has_value());
  if (identity) {
    in.bundle = schemas::test::edited(
        std::move(in.bundle),
        {{"candidate.configuration.effective_config_hash", json::Value::string(identity->canonical_sha256)},
         {"candidate.configuration.raw_config_hash", json::Value::string(identity->raw_sha256)}});
  }
  in.reseal();
  return in;
}

}  // namespace varnel::readiness::test
