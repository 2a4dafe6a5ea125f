#pragma once
// The lineage check: whether a signed v3 attestation was made under the configuration lineage the caller
// supplies (the config revision it names, the activation bundle that activated that revision, and the
// control catalog the revision pins), and whether the controls it reports exist in that catalog under
// the same titles. It works by digests and identifiers only: the three records are read and validated
// and their self-hashes recomputed, but no signature in them is verified.

#include <expected>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace varnel::receipt_record::report {

inline constexpr std::string_view kMissingLineageInput = "missing lineage input";
inline constexpr std::string_view kInvalidRevision = "invalid revision schema";
inline constexpr std::string_view kInvalidBundle = "invalid activation bundle schema";
inline constexpr std::string_view kInvalidCatalog = "invalid control catalog schema";
inline constexpr std::string_view kDigestMismatch = "lineage manifest digest mismatch";
inline constexpr std::string_view kActivationMismatch = "receipt and activation lineage mismatch";
inline constexpr std::string_view kCandidateMismatch = "activation candidate lineage mismatch";
inline constexpr std::string_view kCatalogPinMismatch = "revision catalog pin mismatch";
inline constexpr std::string_view kMissingControlId = "missing catalog control id";
inline constexpr std::string_view kUnknownControl = "unknown catalog control";
inline constexpr std::string_view kTitleDiffers = "control title differs from pinned catalog";

// Success, or the first failing step's text (a self-hash computation's own error text unchanged). The
// report gives the signed attestation as its checked record writes it, so that its parts are objects.
std::expected<void, std::string> verify_lineage(const json::Value& signed_artifact, const json::Value& lineage);

}  // namespace varnel::receipt_record::report
