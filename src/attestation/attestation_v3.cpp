#include "attestation/attestation_v3.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "attestation/attestation_v2.h"
#include "core/crypto.h"
#include "core/decimal_string.h"
#include "core/message.h"
#include "core/v1.h"
#include "platform/base64.h"
#include "platform/hex.h"

namespace varnel::attestation_v3 {
namespace {

std::unexpected<Error> fail(std::string_view message) { return std::unexpected(Error(std::string(message))); }

template <class E>
std::unexpected<Error> pass_on(const E& lower) {
  return std::unexpected(Error::from(lower));
}

// The member, when the value is an object that has it.
const json::Value* member(const json::Value* object, std::string_view name) {
  return object == nullptr ? nullptr : object->find(name);
}
bool has(const json::Value* object, std::string_view name) { return member(object, name) != nullptr; }

// The elements of an array member; none when absent or not an array.
const json::Array& elements(const json::Value* value) {
  static const json::Array kNone;
  return value != nullptr && value->is_array() ? value->as_array() : kNone;
}

std::expected<std::uint64_t, Error> read_u64(const json::Value* value) {
  auto v = decimal_string::read_u64(value != nullptr ? *value : json::Value());
  if (!v) return std::unexpected(Error(std::move(v.error())));
  return *v;
}

// What each kind requires (observation, review, event); any other kind is refused at the end.
std::expected<void, Error> kind_rules(const json::Value& v, const json::Value* cpr) {
  const json::Value* kind = v.find("kind");
  const json::Value* operation_type = v.find("operation_type");
  if (is_text(kind, "observation")) {
    if (cpr == nullptr || !cpr->is_object() || !has(cpr, "determination")) return fail(kMissingDetermination);
    for (std::string_view name : {"policy_id", "kid", "sid", "sampling_decision"}) {
      if (!has(&v, name)) return std::unexpected(Error(message::fill(kMissingObservationMember, name)));
    }
    if (is_text(operation_type, "event") || is_text(operation_type, "judge_review"))
      return fail(kInvalidObservationOperation);
    return {};
  }
  if (is_text(kind, "review")) {
    if (!has(&v, "review") || !has(&v, "supersedes")) return fail(kMissingReviewLinkage);
    if (has(cpr, "determination")) return fail(kReviewRedeliversObservation);
    return {};
  }
  if (is_text(kind, "event")) {
    if (!has(&v, "event") || !is_text(operation_type, "event")) return fail(kMissingEventContext);
    if (has(cpr, "determination")) return fail(kEventClaimsControlExecution);
    // Only an empty list shows that no control ran; anything else may claim one.
    const json::Value* controls = member(cpr, "controls");
    if (controls == nullptr || !controls->is_array() || !controls->as_array().empty())
      return fail(kEventClaimsControlExecution);
    return {};
  }
  return fail(kUnsupportedKind);
}

// Controls that failed to run carry no score; a finding's byte span is whole (both ends or none) and
// ordered.
std::expected<void, Error> control_rules(const json::Value* cpr) {
  for (const json::Value& control : elements(member(cpr, "controls"))) {
    if (is_text(control.find("status"), "error") && has(&control, "score")) return fail(kFailedExecutionHasScore);
    for (const json::Value& finding : elements(control.find("findings"))) {
      const json::Value* start = finding.find("byte_start");
      const json::Value* end = finding.find("byte_end");
      if ((start == nullptr) != (end == nullptr)) return fail(kIncompleteFindingSpan);
      if (start == nullptr) continue;
      const auto first = read_u64(start);
      if (!first) return std::unexpected(first.error());
      const auto last = read_u64(end);
      if (!last) return std::unexpected(last.error());
      if (*first > *last) return fail(kInvalidFindingSpan);
    }
  }
  return {};
}

// The sampled value is the tag's first eight bytes, big-endian; a selection path exactly at L2.
std::expected<void, Error> sampling_rules(const json::Value& sampling) {
  const json::Value* tag_text = sampling.find("prf_tag");
  if (tag_text == nullptr || !tag_text->is_string()) return fail(kInvalidSamplingTag);
  const auto tag = hex::decode(tag_text->as_string());
  if (!tag) return pass_on(tag.error());
  if (tag->size() < 8) return fail(kInvalidSamplingTag);
  std::uint64_t from_tag = 0;
  for (std::size_t i = 0; i < 8; ++i) from_tag = (from_tag << 8) | static_cast<std::uint8_t>((*tag)[i]);
  const auto recorded = read_u64(sampling.find("sample_value"));
  if (!recorded) return std::unexpected(recorded.error());
  if (*recorded != from_tag) return fail(kInvalidSamplingTag);

  const bool at_l2 = is_text(sampling.find("level"), "L2");
  const bool has_path = has(&sampling, "selection_path");
  if (at_l2 && !has_path) return fail(kMissingL2SelectionPath);
  if (!at_l2 && has_path) return fail(kSelectionPathRequiresL2);
  return {};
}

// One private body: its payload member, the commitment's tag member and, for request and response,
// the commitment's length member.
struct Body {
  std::string_view name;
  const std::string* text;  // nullptr when the payload has no such body
  std::string_view tag;
  std::string_view length;  // empty: no committed length
};

std::array<Body, 4> bodies(const schemas::EvidencePayloadV3& p) {
  auto text = [](const std::optional<std::string>& body) { return body ? &*body : nullptr; };
  return {{{"request_body", &p.request_body, "request_hash", "request_bytes"},
           {"response_body", text(p.response_body), "response_hash", "response_bytes"},
           {"translated_request_body", text(p.translated_request_body), "translated_request_hash", {}},
           {"delivered_response_body", text(p.delivered_response_body), "delivered_response_hash", {}}}};
}

// A member's text; the empty text (which never decodes to a 32-byte tag) when absent or not a string.
std::string_view text_or_empty(const json::Value* value) {
  return value != nullptr && value->is_string() ? std::string_view(value->as_string()) : std::string_view();
}

// The bytes the commitment's digest tags, by its construction.
std::expected<std::string, Error> commitment_message(const json::Value& commitment,
                                                     const schemas::EvidencePayloadV3& payload) {
  const json::Value* construction = commitment.find("construction");
  if (is_text(construction, "evidence_v3")) {
    json::Value undigested = commitment;
    undigested.erase("digest");
    return v1::domain_separated_canonical_bytes(v1::kDomainEvidenceV3, undigested);
  }
  if (is_text(construction, "evid_v1")) {
    // The bodies' base64 texts as given, not their decoded bytes.
    json::Value texts = json::Value::object();
    for (const Body& body : bodies(payload)) {
      if (body.text != nullptr) texts.set(body.name, json::Value::string(*body.text));
    }
    const auto canonical = crypto::canonical_json(texts);
    if (!canonical) return pass_on(canonical.error());
    const crypto::Digest digest = crypto::sha256_digest(*canonical);
    return std::string(kEvidV1Prefix) + std::string(crypto::as_chars(digest));
  }
  return fail(kUnsupportedEvidenceConstruction);
}

}  // namespace

bool contains_null(const json::Value& value) {
  // Iterative, so that the depth of the value never bounds the scan.
  std::vector<const json::Value*> pending = {&value};
  while (!pending.empty()) {
    const json::Value* v = pending.back();
    pending.pop_back();
    switch (v->kind()) {
      case json::Kind::Null: return true;
      case json::Kind::Array:
        for (const json::Value& element : v->as_array()) pending.push_back(&element);
        break;
      case json::Kind::Object:
        for (const json::Member& m : v->as_object()) pending.push_back(&m.value);
        break;
      default: break;
    }
  }
  return false;
}

std::expected<std::string, Error> signing_bytes(const json::Value& attestation) {
  if (!attestation.is_object()) return fail(kNotAnObject);
  json::Value unsigned_form = attestation;
  unsigned_form.erase("signature");
  return v1::domain_separated_canonical_bytes(v1::kDomainV3Attestation, unsigned_form);
}

std::expected<std::string, Error> hash(const json::Value& attestation) {
  auto bytes = signing_bytes(attestation);
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return crypto::sha256_hex(*bytes);
}

std::expected<void, Error> validate_semantics(const json::Value& v) {
  const json::Value* cpr = v.find("control_plane_results");
  const json::Value* kind = v.find("kind");
  if (auto ok = kind_rules(v, cpr); !ok) return ok;
  if (!is_text(kind, "review") && has(&v, "review")) return fail(kReviewSummaryRequiresReview);
  if (!is_text(kind, "event") && has(&v, "event")) return fail(kEventContextRequiresEvent);
  if (auto ok = control_rules(cpr); !ok) return ok;
  if (const json::Value* commitment = v.find("evidence_commitment")) {
    const int present = int{has(commitment, "response_hash")} + int{has(commitment, "response_bytes")} +
                        int{has(commitment, "response_capture")};
    if (present != 0 && present != 3) return fail(kIncompleteResponseCommitment);
  }
  if (const json::Value* sampling = v.find("sampling_decision")) return sampling_rules(*sampling);
  return {};
}

std::expected<schemas::AttestationV3, Error> verify(const json::Value& attestation) {
  // A null anywhere is refused, even where the record would read it as an absent member.
  if (contains_null(attestation)) return fail(kNullPlaceholder);
  schemas::Read<schemas::AttestationV3> record = schemas::AttestationV3::read_from_value(attestation);
  if (!record) return std::unexpected(Error(message::fill(kInvalidSchemaWith, record.error())));

  // Over the member as received: an attestation in array form has none, so the hash of null.
  const json::Value* cpr = attestation.find("control_plane_results");
  const auto cpr_hash = attestation_v2::canonical_hash_hex(cpr != nullptr ? *cpr : json::Value());
  if (!cpr_hash) return std::unexpected(cpr_hash.error());
  if (*cpr_hash != (*record)->cpr_hash) return fail(kCprHashMismatch);

  const auto key_bytes = base64::decode((*record)->public_key);
  if (!key_bytes) return pass_on(key_bytes.error());
  const auto key = crypto::VerifyingKey::from_bytes(*key_bytes);
  if (!key) return pass_on(key.error());
  const auto bytes = signing_bytes(attestation);
  if (!bytes) return std::unexpected(bytes.error());
  const auto signature = base64::decode((*record)->signature);
  if (!signature) return pass_on(signature.error());
  if (auto verified = crypto::ed25519_verify(*key, *bytes, *signature); !verified) return pass_on(verified.error());

  // The rules judge the checked record in its object form: a part written as an array of its members is
  // judged as the same part written as an object, never passed over for lack of member names.
  const schemas::Written checked = schemas::AttestationV3::to_value(*record);
  if (!checked) return std::unexpected(Error(message::fill(kInvalidSchemaWith, checked.error())));
  if (auto ok = validate_semantics(*checked); !ok) return std::unexpected(ok.error());
  return std::move(*record);
}

std::expected<void, Error> check_hmac(std::string_view key, std::string_view message,
                                      std::string_view expected_tag_hex) {
  const crypto::Digest computed = crypto::hmac_sha256(key, message);
  const auto expected = hex::decode(expected_tag_hex);
  if (!expected) return pass_on(expected.error());
  // The length is no secret; the bytes are compared in constant time.
  if (expected->size() != computed.size() || !crypto::constant_time_equal(*expected, crypto::as_chars(computed)))
    return fail(kMacTagMismatch);
  return {};
}

std::expected<void, Error> validate_payload_shape(const json::Value& attestation,
                                                  const schemas::EvidencePayloadV3& payload) {
  const json::Value* commitment = attestation.find("evidence_commitment");
  if (commitment == nullptr) return fail(kMissingCommitment);
  for (const Body& body : bodies(payload)) {
    if (body.text == nullptr) continue;
    const auto decoded = base64::decode(*body.text);
    if (!decoded) return pass_on(decoded.error());
    const json::Value* tag = commitment->find(body.tag);
    if (tag == nullptr || !tag->is_string()) return fail(kUncommittedAttachment);
    if (body.length.empty()) continue;
    const json::Value* length = commitment->find(body.length);
    if (length == nullptr || !length->is_string()) return fail(kMissingPayloadLength);
    const auto committed = decimal_string::parse_decimal(length->as_string(), UINT64_MAX);
    if (!committed) return fail(committed.error());
    if (*committed != decoded->size()) return fail(kInvalidPayloadLength);
  }
  return {};
}

std::expected<void, Error> verify_payload(const json::Value& attestation, const schemas::EvidencePayloadV3& payload,
                                          std::string_view commitment_key) {
  if (auto verified = verify(attestation); !verified) return std::unexpected(std::move(verified.error()));
  if (auto shaped = validate_payload_shape(attestation, payload); !shaped) return shaped;
  if (commitment_key.size() != kCommitmentKeyLength) return fail(kInvalidCommitmentKey);
  const json::Value* commitment = attestation.find("evidence_commitment");
  if (commitment == nullptr) return fail(kMissingCommitment);

  const auto message = commitment_message(*commitment, payload);
  if (!message) return std::unexpected(message.error());
  if (auto ok = check_hmac(commitment_key, *message, text_or_empty(commitment->find("digest"))); !ok) return ok;
  for (const Body& body : bodies(payload)) {
    if (body.text == nullptr) continue;
    const auto decoded = base64::decode(*body.text);
    if (!decoded) return pass_on(decoded.error());
    if (auto ok = check_hmac(commitment_key, *decoded, text_or_empty(commitment->find(body.tag))); !ok) return ok;
  }
  return {};
}

}  // namespace varnel::attestation_v3
