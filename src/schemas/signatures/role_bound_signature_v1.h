/*
 * Holds a signature entry as plain fields and tells the record machinery how they map to JSON and
 * which limits apply. The field descriptions bind each field to a member name, with a codec where
 * the text has a special form. The checks refer to those same member names as strings, so a
 * renamed member has to change in both places. Signature sets hold the Checked alias rather than
 * the bare struct.
 */
#pragma once
// One entry of a signature set: a signer, acting in a role, signed a payload. Checked for form only;
// nothing verifies the signature or resolves the key.

#include <string>
#include <string_view>

#include "schemas/runtime/record.h"
#include "schemas/signatures/signature_role_v1.h"

namespace varnel::schemas {

struct RoleBoundSignatureV1Unchecked {
  static constexpr std::string_view kSchema = "varnel.role_bound_signature.v1";

  std::string schema;
  // A nested record rather than a bare word, which is why signature sets sort and compare entries
  // by "role.value".
  SignatureRoleV1 role;
  std::string key_id;
  std::string signature_suite_id;
  std::string payload_sha256;
  std::string signer_trust_domain_id;
  std::string signer_manifest_sha256;
  std::string signature;

  VARNEL_RECORD(RoleBoundSignatureV1Unchecked);
  static constexpr auto describe() {
    using T = RoleBoundSignatureV1Unchecked;
    // The pinned schema text repeats kSchema as a literal, so the two must be changed together.
    return record("RoleBoundSignatureV1Unchecked",
                  required<&T::schema, codec::pinned<"varnel.role_bound_signature.v1">>("schema"),
                  required<&T::role>("role"), required<&T::key_id>("key_id"),
                  required<&T::signature_suite_id>("signature_suite_id"),
                  required<&T::payload_sha256, codec::sha256_hex>("payload_sha256"),
                  required<&T::signer_trust_domain_id>("signer_trust_domain_id"),
                  required<&T::signer_manifest_sha256, codec::sha256_hex>("signer_manifest_sha256"),
                  required<&T::signature, codec::b64>("signature"));
  }
  static constexpr auto checks() {
    // Equal lower and upper bounds fix the signature text at exactly 88 characters, or 22 Base64
    // groups of four. The two digests have no entry here because their form is left to the
    // sha256_hex codec above.
    return record_checks<RoleBoundSignatureV1Unchecked>(
        min_length("key_id", 1), max_length("key_id", 128), character_class("key_id", "identifier"),
        min_length("signature_suite_id", 1), max_length("signature_suite_id", 128),
        character_class("signature_suite_id", "identifier"), min_length("signer_trust_domain_id", 1),
        max_length("signer_trust_domain_id", 128), character_class("signer_trust_domain_id", "identifier"),
        min_length("signature", 88), max_length("signature", 88));
  }
  friend bool operator==(const RoleBoundSignatureV1Unchecked&, const RoleBoundSignatureV1Unchecked&) = default;
};

using RoleBoundSignatureV1 = Checked<RoleBoundSignatureV1Unchecked>;

}  // namespace varnel::schemas
