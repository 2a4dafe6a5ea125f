// The v1 observation envelope: its signable bytes and its verification (header, control-plane results, cpr_hash,
// signature).

#include "attestation/v1/observation_envelope.h"

#include "attestation/v1/signable.h"
#include "core/v1.h"

namespace varnel::v1 {

VARNEL_RECORD_IMPL(SamplingDecisionV1)
VARNEL_RECORD_IMPL(ObservationEnvelopeV1)

std::expected<std::string, Error> ObservationEnvelopeV1::signable_bytes() const {
  return typed_envelope_signable_bytes(to_value(*this), kDomainL0Envelope);
}

std::expected<void, Error> ObservationEnvelopeV1::verify() const {
  if (auto ok = validate_v1_header(schema_version, artifact_type, kArtifactTypeL0Envelope); !ok) return ok;
  // Shape comes before the digest, so a blank `status` is reported as such and not as a hash
  // mismatch.
  if (auto ok = control_plane_results.validate(); !ok) return ok;
  auto recomputed = control_plane_results.hash_hex();
  if (!recomputed) return std::unexpected(std::move(recomputed.error()));
  // `cpr_hash` needs no form check of its own: the recomputed text is lowercase hex, so an
  // uppercase copy of the right digest fails here. A score of 0.7 enters this digest as
  // 0.699999988079071 but the signed bytes as 0.7.
  if (*recomputed != cpr_hash)
    return std::unexpected(Error("cpr_hash mismatch: signed " + cpr_hash + ", recomputed " + *recomputed));
  auto preimage = signable_bytes();
  if (!preimage) return std::unexpected(std::move(preimage.error()));
  return verify_signed_artifact(public_key, signature, *preimage);
}

}  // namespace varnel::v1
