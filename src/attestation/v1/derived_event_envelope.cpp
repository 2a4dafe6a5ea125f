// The v1 derived-event envelope: its signable bytes and its verification (header, digest forms, event_hash against
// the payload, signature).

#include "attestation/v1/derived_event_envelope.h"

#include "attestation/v1/signable.h"
#include "core/crypto.h"
#include "core/v1.h"

namespace varnel::v1 {

// Supplies the out-of-line part of the record declared in the header, including what `to_value`
// below relies on.
VARNEL_RECORD_IMPL(DerivedEventEnvelopeV1)

std::expected<std::string, Error> DerivedEventEnvelopeV1::signable_bytes() const {
  // Built afresh from the current fields on each call, so a changed member changes the bytes; a
  // writer failure travels inside the argument and comes back as this method's error.
  return typed_envelope_signable_bytes(to_value(*this), kDomainL2Envelope);
}

std::expected<void, Error> DerivedEventEnvelopeV1::verify() const {
  if (auto ok = validate_v1_header(schema_version, artifact_type, kArtifactTypeL2Envelope); !ok) return ok;
  if (auto ok = validate_hex_64("subject_attestation_hash", subject_attestation_hash); !ok) return ok;
  if (auto ok = validate_hex_64("evidence_hash", evidence_hash); !ok) return ok;
  if (auto ok = validate_hex_64("event_hash", event_hash); !ok) return ok;
  // A null payload is hashed like any other value, as the text null, not skipped.
  auto payload = crypto::canonical_json(event_payload);
  if (!payload) return std::unexpected(Error::wrap("canonicalize v1 payload", payload.error()));
  const std::string recomputed = crypto::sha256_hex(*payload);
  // Plain text comparison is enough because the form check above has already refused uppercase or
  // short digests.
  if (recomputed != event_hash)
    return std::unexpected(Error("event_hash mismatch: signed " + event_hash + ", recomputed " + recomputed));
  auto preimage = signable_bytes();
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  return verify_signed_artifact(public_key, signature, *preimage);
}

}  // namespace varnel::v1
