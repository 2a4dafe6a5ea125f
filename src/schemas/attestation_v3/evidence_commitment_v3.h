/*
 * Gives the evidence commitment its member names, codecs and limits. Most of the form is enforced
 * by the codecs in describe(), which cover the digests, the byte counts and the algorithm name;
 * checks() adds only the limits on the key id. The request side is required, while the response,
 * translation and delivery members may be absent.
 */
#pragma once
// The evidence commitment of a v3 attestation: keyed HMAC-SHA256 tags of the private evidence bodies,
// their byte lengths and a keyed digest. The record checks form only; tags, lengths and the digest are
// checked against a payload by the attestation verifier.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The two enumerators look alike but have distinct texts, "evidence_v3" and "evid_v1", paired by
// position in the array below. Swapping either list alone would label a commitment with the other
// construction.
enum class EvidenceCommitmentV3Construction : std::uint8_t { EvidenceV3, EvidV1 };
constexpr auto unit_variant_names(EvidenceCommitmentV3Construction) {
  return std::to_array<std::string_view>({"evidence_v3", "evid_v1"});
}
enum class EvidenceCommitmentV3ResponseCapture : std::uint8_t { ProviderBody, ReassembledText };
constexpr auto unit_variant_names(EvidenceCommitmentV3ResponseCapture) {
  return std::to_array<std::string_view>({"provider_body", "reassembled_text"});
}

struct EvidenceCommitmentV3Unchecked {
  EvidenceCommitmentV3Construction construction{};
  // Pinned in describe() to the one text "hmac-sha256". A default-built struct holds an empty
  // string here, so code that fills one in has to assign that text.
  std::string algorithm;
  std::string key_id;
  std::string digest;
  std::string request_hash;
  // A byte count as decimal u64 text: a 1500-byte body is "1500". Convert it before any arithmetic
  // or ordering.
  std::string request_bytes;
  // The optional members are declared one by one and no check links them, so the presence of a
  // response hash says nothing of the byte count or the capture; test each before reading it.
  std::optional<std::string> response_hash;
  std::optional<std::string> response_bytes;
  std::optional<EvidenceCommitmentV3ResponseCapture> response_capture;
  std::optional<std::string> translated_request_hash;
  std::optional<std::string> delivered_response_hash;

  VARNEL_RECORD(EvidenceCommitmentV3Unchecked);
  static constexpr auto describe() {
    using T = EvidenceCommitmentV3Unchecked;
    return record("EvidenceCommitmentV3Unchecked", required<&T::construction>("construction"),
                  required<&T::algorithm, codec::pinned<"hmac-sha256">>("algorithm"), required<&T::key_id>("key_id"),
                  required<&T::digest, codec::sha256_hex>("digest"),
                  required<&T::request_hash, codec::sha256_hex>("request_hash"),
                  required<&T::request_bytes, codec::u64_string>("request_bytes"),
                  optional<&T::response_hash, codec::sha256_hex>("response_hash"),
                  optional<&T::response_bytes, codec::u64_string>("response_bytes"),
                  optional<&T::response_capture>("response_capture"),
                  optional<&T::translated_request_hash, codec::sha256_hex>("translated_request_hash"),
                  optional<&T::delivered_response_hash, codec::sha256_hex>("delivered_response_hash"));
  }
  // Only the key id appears here, since the digest members are already held to SHA-256 hex, 64
  // digits for 32 bytes, by their codec.
  static constexpr auto checks() {
    return record_checks<EvidenceCommitmentV3Unchecked>(min_length("key_id", 1), max_length("key_id", 128),
                                                        character_class("key_id", "identifier"));
  }
  friend bool operator==(const EvidenceCommitmentV3Unchecked&, const EvidenceCommitmentV3Unchecked&) = default;
};
using EvidenceCommitmentV3 = Checked<EvidenceCommitmentV3Unchecked>;

}  // namespace varnel::schemas
