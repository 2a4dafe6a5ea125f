#pragma once
// The report's check "deployment_identity": authenticate the pinned trust-anchor manifest, then, with
// a full deployment scope, a key registry and a time, establish that the key that signed the artifact
// was published in the registry for exactly that scope and that the artifact's self-reported signing
// time lies inside the key's known window. The registry is a signed snapshot checked offline, so
// revocations published after it cannot be seen; the fact says so.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "report/report_ext.h"
#include "report/verification_context.h"
#include "trust/trust_anchor.h"

namespace varnel::receipt_record::report {

inline constexpr std::size_t kManifestLimit = 2'097'152;

// Reasons of the check.
inline constexpr std::string_view kAnchorFailure = "authenticated anchor verification failed";
inline constexpr std::string_view kRegistryBelowHighWater = "registry version below trusted high-water mark";
inline constexpr std::string_view kRegistryOutsideWindow = "registry snapshot outside validity window";
inline constexpr std::string_view kMissingTovrinKey = "missing Tovrin public key";
inline constexpr std::string_view kInvalidTovrinKey = "invalid Tovrin key";
inline constexpr std::string_view kScopeDiffers = "published key scope differs from expected scope";
inline constexpr std::string_view kNoPublishedEntry = "signing key has no published entry for the expected scope";
inline constexpr std::string_view kRegistryKeyMismatch = "registry key mismatch";
inline constexpr std::string_view kSignedTenantMismatch = "signed tenant mismatch";
inline constexpr std::string_view kNoSigningTimestamp = "receipt has no supported signing timestamp";
inline constexpr std::string_view kInvalidKeyWindow = "invalid key window";
inline constexpr std::string_view kInvalidRevocationTime = "invalid revocation time";
inline constexpr std::string_view kOutsideKeyWindow = "receipt timestamp outside known key window";
inline constexpr std::string_view kIdentityPassed =
    "issuer-authenticated scoped key and known history match; receipt time is self-reported and registry times are "
    "records, not measured signing times";
inline constexpr std::string_view kUnavailableOffline = "unavailable_offline";

// Records the check (and on success the fact "deployment_identity") on the report; a failure also sets
// the verdict "invalid_trust_anchor". Returns the accepted anchor set: none when the context lacks the
// manifest or its pin, or the manifest fails; the set even when the registry fails.
std::optional<trust_anchor::TrustAnchorSet> check_deployment_identity(const VerificationContext& context,
                                                                      const json::Value& signed_artifact,
                                                                      VerificationReportV1& report);

// The tenant a v3 attestation was signed for: the `tenant_id` of its `source` part as its record reads
// it, in object or array form; none when the part does not read.
std::optional<std::string> signed_tenant(const json::Value& signed_artifact);

}  // namespace varnel::receipt_record::report
