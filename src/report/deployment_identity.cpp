/*
 * Ties the key that signed an artifact to an expected deployment, working from a pinned manifest
 * down to one registry entry. The accepted manifest yields the binding-signer keys, those keys
 * authenticate the registry, and the registry entry found for the signing key supplies the window
 * that the artifact's time is held against. Each step relies on the one before it, so the first
 * that does not hold ends the check with its reason. The outcome goes onto the caller's report,
 * while the anchor set is returned separately and survives a registry failure.
 */
#include "report/deployment_identity.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/crypto.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/json/int128.h"
#include "report/parse_artifact.h"
#include "schemas/attestation_v3/source_and_configuration.h"
#include "trust/interim_key_registry.h"

namespace varnel::receipt_record::report {
namespace {

using trust_anchor::TrustAnchorSet;

constexpr std::string_view kV3 = "3.0.0";

// Decimal digits with an optional leading "+", fitting 128 bits.
std::optional<u128> plus_decimal(std::string_view text) {
  // One sign is dropped at most: "+15" is parsed as "15", but "++15" still hands "+15" to the
  // digit parser.
  if (text.starts_with('+')) text.remove_prefix(1);
  return parse_decimal_digits(text);
}

// The artifact's own signing time: a string of decimal digits (128 bits), else a number of plain
// decimal digits (64 bits); none otherwise.
std::optional<u128> receipt_time(const json::Value& signed_artifact) {
  const json::Value* t = signed_artifact.find("timestamp_ns");
  if (t == nullptr) return std::nullopt;
  if (t->is_string()) return plus_decimal(t->as_string());
  if (t->is_number()) return parse_decimal_digits(t->number_text(), std::numeric_limits<std::uint64_t>::max());
  return std::nullopt;
}

// The size limit comes first so that an oversized manifest is not hashed, and the pin is matched
// before the content is interpreted. The digest covers the exact bytes, so even a changed space
// breaks the match. A self-signature shows merely that the manifest agrees with itself; the pin is
// what ties it to the caller's choice. The cause of a refusal is not passed on, which is why the
// caller has one reason for them all.
std::optional<TrustAnchorSet> accepted_anchors(std::string_view manifest, std::string_view pin) {
  if (manifest.size() > kManifestLimit) return std::nullopt;
  if (crypto::sha256_hex(manifest) != pin) return std::nullopt;
  if (!parse_artifact(manifest)) return std::nullopt;
  auto set = TrustAnchorSet::from_json(manifest);
  if (!set || !set->verify_self_signature()) return std::nullopt;
  return std::move(*set);
}

// Gathers the keys that may vouch for a registry. Each anchor is resolved through the set itself
// for the BindingSigner role, so being listed in the manifest is not enough. The result may be
// empty.
std::vector<std::array<std::uint8_t, 32>> binding_signer_keys(const TrustAnchorSet& set) {
  static constexpr std::array kRoles = {trust_anchor::AnchorRole::BindingSigner};
  std::vector<std::array<std::uint8_t, 32>> keys;
  for (const trust_anchor::TrustAnchor& anchor : set.anchors) {
    const auto code = set.resolve(anchor.public_key, kRoles).code;
    if (code != trust_anchor::AnchorResolution::Anchored &&
        code != trust_anchor::AnchorResolution::AnchoredIndependent) {
      continue;
    }
    auto bytes = base64::decode(anchor.public_key);
    // An anchor of another length is skipped without failing the set; the exact size also keeps
    // the copy below within the 32-byte array.
    if (!bytes || bytes->size() != 32) continue;
    std::array<std::uint8_t, 32> key;
    std::copy(bytes->begin(), bytes->end(), key.begin());
    keys.push_back(key);
  }
  return keys;
}

// What the registry part records as the check.
struct Verdict {
  // Failed also changes the report's overall verdict; Unavailable records the check and leaves
  // that verdict as it was.
  CheckStatus status;
  std::string reason;
};

Verdict registry_failure(std::string reason) { return {CheckStatus::Failed, std::move(reason)}; }

// The scope names every text of the context; the registry part runs only then.
struct Scope {
  // These are views, so the text behind the context's fields must outlive the scope.
  std::string_view registry;
  std::string_view tenant;
  std::string_view deployment;
  std::string_view environment;
  u128 now;
};

// Failed stands for evidence that is invalid or contradicts the scope, Unavailable for evidence
// that is absent. `fact` is written just before the passing return, so on other paths it keeps the
// caller's value.
Verdict check_registry(const Scope& scope, const VerificationContext& context, const TrustAnchorSet& anchors,
                       const json::Value& signed_artifact, json::Value& fact) {
  if (auto parsed = parse_artifact(scope.registry); !parsed) return registry_failure(std::move(parsed.error()));
  const auto keys = binding_signer_keys(anchors);
  auto verified = interim_key_registry::verify_interim_key_registry(scope.registry, keys);
  if (!verified) return registry_failure(std::move(verified.error()));
  const interim_key_registry::InterimKeyRegistry& registry = verified->registry;
  // A correctly signed but older snapshot could lack recent revocations, hence the floor. It is
  // inclusive: with a minimum of 7, version 6 fails and version 7 goes on.
  if (registry.version < context.registry_min_version) return registry_failure(std::string(kRegistryBelowHighWater));
  // The snapshot's window is judged at the caller's time, whereas the key's window further down is
  // judged at the artifact's own time.
  if (registry.window_status(scope.now) != interim_key_registry::WindowStatus::Within) {
    return registry_failure(std::string(kRegistryOutsideWindow));
  }

  const json::Value* public_key = signed_artifact.find("public_key");
  if (public_key == nullptr || !public_key->is_string()) return registry_failure(std::string(kMissingTovrinKey));
  auto key_bytes = base64::decode(public_key->as_string());
  if (!key_bytes) return registry_failure(std::string(kInvalidTovrinKey));
  // The id is derived from the key bytes, so an id stated in the artifact has no say in the
  // lookup.
  const std::string key_id = v1::key_id_from_bytes(*key_bytes);

  auto resolved = registry.resolve_scoped_by_signing_key_id(key_id, scope.tenant, scope.deployment, scope.environment);
  if (!resolved) {
    // Tells two misses apart. If the key has an entry naming some tenant, it was published for
    // another scope and the check fails; if it has no entry, or just entries without a tenant,
    // there is nothing to compare and the result is Unavailable.
    const bool scoped_elsewhere = std::ranges::any_of(
        registry.entries, [&](const auto& e) { return e.signing_key_id == key_id && e.tenant_id.has_value(); });
    if (scoped_elsewhere) return registry_failure(std::string(kScopeDiffers));
    return {CheckStatus::Unavailable, std::string(kNoPublishedEntry)};
  }
  // The comparison is on the base64 text, so registry and artifact must spell the key identically.
  if (resolved->public_key != public_key->as_string()) return registry_failure(std::string(kRegistryKeyMismatch));
  // Applies to version "3.0.0" alone. A source that cannot be read gives no tenant, which compares
  // unequal to the expected one and therefore fails.
  if (json::is_text(signed_artifact.find("schema_version"), kV3) && signed_tenant(signed_artifact) != scope.tenant) {
    return registry_failure(std::string(kSignedTenantMismatch));
  }

  const std::optional<u128> t = receipt_time(signed_artifact);
  if (!t) return {CheckStatus::Unavailable, std::string(kNoSigningTimestamp)};
  const std::optional<u128> not_before = plus_decimal(resolved->not_before_ns);
  std::optional<u128> not_after;
  std::optional<u128> revoked_at;
  if (!not_before) return registry_failure(std::string(kInvalidKeyWindow));
  // A missing end leaves the window open, but an end that is present and unreadable must fail, or
  // it would pass for an open one. The revocation time below is treated the same way.
  if (resolved->not_after_ns && !(not_after = plus_decimal(*resolved->not_after_ns))) {
    return registry_failure(std::string(kInvalidKeyWindow));
  }
  if (resolved->revoked_at_ns && !(revoked_at = plus_decimal(*resolved->revoked_at_ns))) {
    return registry_failure(std::string(kInvalidRevocationTime));
  }
  // Both window ends are inclusive, while the revocation instant is already too late. With a
  // window of 100 to 200 and revocation at 150, times 100 and 149 pass and 150 fails; without the
  // revocation, 200 passes and 201 fails.
  if (*t < *not_before || (not_after && *t > *not_after) || (revoked_at && *t >= *revoked_at)) {
    return registry_failure(std::string(kOutsideKeyWindow));
  }

  fact = json::Value::object({
      {"tenant_id", json::Value::string(std::string(scope.tenant))},
      {"deployment_id", json::Value::string(std::string(scope.deployment))},
      {"environment", json::Value::string(std::string(scope.environment))},
      {"registry_sha256", json::Value::string(verified->registry_sha256)},
      {"registry_version", json::Value::unsigned_integer(registry.version)},
      {"snapshot_not_after_ns", json::Value::string(registry.not_after_ns)},
      {"later_revocations", json::Value::string(std::string(kUnavailableOffline))},
  });
  return {CheckStatus::Passed, std::string(kIdentityPassed)};
}

}  // namespace

std::optional<std::string> signed_tenant(const json::Value& signed_artifact) {
  const json::Value* source = signed_artifact.find("source");
  if (source == nullptr) return std::nullopt;
  auto read = schemas::AttestationV3_Source::read_from_value(*source);
  if (!read) return std::nullopt;
  return (*read)->tenant_id;
}

std::optional<TrustAnchorSet> check_deployment_identity(const VerificationContext& context,
                                                        const json::Value& signed_artifact,
                                                        VerificationReportV1& report) {
  // Without both parts no check is recorded and the report stays untouched.
  if (!context.trust_anchor_manifest || !context.manifest_pin) return std::nullopt;
  std::optional<TrustAnchorSet> anchors = accepted_anchors(*context.trust_anchor_manifest, *context.manifest_pin);
  if (!anchors) {
    ReportExt::check(report, check::kDeploymentIdentity, CheckStatus::Failed, kAnchorFailure);
    report.verify_state = ReportVerdict::InvalidTrustAnchor;
    return std::nullopt;
  }
  // One missing item is enough to skip the registry part; the anchors are still returned, with no
  // check recorded.
  if (!context.key_registry || !context.expected_tenant || !context.expected_deployment ||
      !context.expected_environment || !context.now_ns) {
    return anchors;
  }
  const Scope scope{*context.key_registry, *context.expected_tenant, *context.expected_deployment,
                    *context.expected_environment, *context.now_ns};
  json::Value fact;
  Verdict verdict = check_registry(scope, context, *anchors, signed_artifact, fact);
  ReportExt::check(report, check::kDeploymentIdentity, verdict.status, verdict.reason);
  if (verdict.status == CheckStatus::Failed) report.verify_state = ReportVerdict::InvalidTrustAnchor;
  // The name before `::` is looked up among namespaces and types, so the local variable `fact`
  // does not hide the namespace `fact` here.
  if (verdict.status == CheckStatus::Passed)
    report.facts.insert_or_assign(std::string(fact::kDeploymentIdentity), std::move(fact));
  return anchors;
}

}  // namespace varnel::receipt_record::report
