#pragma once
// The v3 attestation check, and the check of the private evidence an attestation commits to.
//
// The attestation check: an attestation received as JSON is scanned for nulls, read and validated as
// the record, its control-plane hash and Ed25519 signature are checked, then the rules across members
// the record cannot express. Hashes and the signature cover the value as received (member order and
// number spellings as given), never the record's written form, which re-spells numbers; the rules
// judge the checked record, written as objects, so that no part escapes them by its written form.
//
// Errors are Error values; a lower error (codec, crypto, preimage, hash) is handed on unchanged, so
// its text is the message. Verdicts are chosen from these texts: they are interface.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/json/value.h"
#include "schemas/attestation_v3/attestation_v3.h"
#include "schemas/attestation_v3/receipt_record_v3.h"

namespace varnel::attestation_v3 {

// Messages of verify and signing_bytes; "{}" marks where a value goes (message::fill).
inline constexpr std::string_view kNullPlaceholder = "invalid_schema: null placeholder";
inline constexpr std::string_view kInvalidSchemaWith = "invalid_schema: {}";
inline constexpr std::string_view kCprHashMismatch = "invalid_hash: cpr";
inline constexpr std::string_view kNotAnObject = "invalid_schema";

// Messages of validate_semantics, in the order of its rules.
inline constexpr std::string_view kUnsupportedKind = "unsupported kind";
inline constexpr std::string_view kMissingDetermination = "missing determination";
inline constexpr std::string_view kMissingObservationMember = "missing observation {}";
inline constexpr std::string_view kInvalidObservationOperation = "invalid observation operation";
inline constexpr std::string_view kMissingReviewLinkage = "missing review linkage";
inline constexpr std::string_view kReviewRedeliversObservation = "review cannot redeliver an observation";
inline constexpr std::string_view kMissingEventContext = "missing event context";
inline constexpr std::string_view kEventClaimsControlExecution = "event cannot claim control execution";
inline constexpr std::string_view kReviewSummaryRequiresReview = "review summary requires review kind";
inline constexpr std::string_view kEventContextRequiresEvent = "event context requires event kind";
inline constexpr std::string_view kFailedExecutionHasScore = "failed execution has no score";
inline constexpr std::string_view kIncompleteFindingSpan = "incomplete finding span";
inline constexpr std::string_view kInvalidFindingSpan = "invalid finding span";
inline constexpr std::string_view kIncompleteResponseCommitment = "incomplete response commitment";
inline constexpr std::string_view kInvalidSamplingTag = "invalid sampling tag/value";
inline constexpr std::string_view kMissingL2SelectionPath = "missing L2 selection path";
inline constexpr std::string_view kSelectionPathRequiresL2 = "selection path requires L2";

// Messages of the private-evidence checks.
inline constexpr std::string_view kMissingCommitment = "missing commitment";
inline constexpr std::string_view kUncommittedAttachment = "uncommitted attachment";
inline constexpr std::string_view kMissingPayloadLength = "missing payload length";
inline constexpr std::string_view kInvalidPayloadLength = "invalid payload length";
inline constexpr std::string_view kInvalidCommitmentKey = "invalid commitment key";
inline constexpr std::string_view kUnsupportedEvidenceConstruction = "unsupported evidence construction";
inline constexpr std::string_view kMacTagMismatch = "MAC tag mismatch";

// The "evid_v1" digest tags these 7 bytes directly followed by a 32-byte SHA-256.
inline constexpr std::string_view kEvidV1Prefix = "evid:v1";
inline constexpr std::size_t kCommitmentKeyLength = 32;

// In order, stopping at the first failure: null scan, read and validation, control-plane hash, public
// key, signature, semantic rules (on the checked record's object form). Whether the key is trusted is
// the caller's question.
std::expected<schemas::AttestationV3, Error> verify(const json::Value& attestation);

// "varnel.v3.attestation", a line feed, then the canonical JSON of the object without `signature`.
// "invalid_schema" for a value that is not an object; "canonicalize v1 artifact" when a number does not
// fit a double.
std::expected<std::string, Error> signing_bytes(const json::Value& attestation);

// Lowercase hex SHA-256 of the signing bytes; defined for any object, verified or not.
std::expected<std::string, Error> hash(const json::Value& attestation);

// True when the value is null or holds a null at any depth.
bool contains_null(const json::Value& value);

// The rules across members, on the value given (verify gives the checked record's object form). Safe
// on any value: members of the wrong type or missing count as broken rules or are passed over, never
// trusted.
std::expected<void, Error> validate_semantics(const json::Value& attestation);

// Private evidence: the request and response bodies travel apart from the attestation, which commits
// to them in `evidence_commitment` with HMAC-SHA256 tags under a 32-byte key, their lengths and a
// digest over the commitment ("evidence_v3") or over the bodies' base64 texts ("evid_v1").

// Without the key: every body in the payload has a tag in the commitment, and the request and response
// bodies have the committed length. Commitment members of absent bodies are not looked at.
std::expected<void, Error> validate_payload_shape(const json::Value& attestation,
                                                  const schemas::EvidencePayloadV3& payload);

// With the key: verify, the shape, the key's length, the commitment digest, then each body's tag.
std::expected<void, Error> verify_payload(const json::Value& attestation, const schemas::EvidencePayloadV3& payload,
                                          std::string_view commitment_key);

// HMAC-SHA256 of `message` under `key` (any length) against `expected_tag_hex` (either letter case),
// compared in constant time; a tag that does not decode to 32 bytes never matches.
std::expected<void, Error> check_hmac(std::string_view key, std::string_view message,
                                      std::string_view expected_tag_hex);

}  // namespace varnel::attestation_v3
