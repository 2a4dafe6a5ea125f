/*
 * Ties a standard charter package to its release as a flat record of texts, and states the rules
 * those texts must meet. The rules sit in two places: describe() gives each member a written name
 * and, for digests, epochs and fixed texts, a codec, while checks() bounds the remaining texts by
 * length and character class. StandardCharterProvenanceV1 is the same record wrapped in Checked,
 * and that is the type the configuration revision records hold.
 */
#pragma once
// Where a standard charter package came from. Checked for form only: no digest is recomputed and no
// release signature verified. Parents hold it as an optional member written as null when absent.

#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct StandardCharterProvenanceV1Unchecked {
  // Has to stay equal to the text pinned for `schema` in describe(), which repeats the literal
  // instead of using this constant.
  static constexpr std::string_view kSchema = "varnel.standard_charter_provenance.v1";

  // Empty after default construction, which is not the pinned text, so code that builds a record
  // has to set it.
  std::string schema;
  std::string provenance_sha256;
  std::string package_id;
  std::string package_version;
  std::string forked_from_package_sha256;
  std::string release_id;
  std::string product_release_manifest_sha256;
  std::string standard_charter_release_trust_manifest_sha256;
  std::string standard_charter_release_status_sha256;
  // Text order is not number order: "10" sorts before "9", so epochs have to be compared as
  // numbers.
  std::string standard_charter_release_status_epoch;  // canonical decimal u64 text
  std::string signer_role;
  std::string signer_epoch;  // canonical decimal u64 text
  std::string signature_suite_id;
  std::string canonicalization;
  std::string package_release_signature_ref;

  VARNEL_RECORD(StandardCharterProvenanceV1Unchecked);
  static constexpr auto describe() {
    using T = StandardCharterProvenanceV1Unchecked;
    using codec::sha256_hex;
    // Each entry pairs a member with its quoted name in the written form, so renaming only the C++
    // member leaves that form alone. The members without a codec here, such as `package_id`, get
    // their limits from checks().
    return record(
        "StandardCharterProvenanceV1Unchecked",
        required<&T::schema, codec::pinned<"varnel.standard_charter_provenance.v1">>("schema"),
        required<&T::provenance_sha256, sha256_hex>("provenance_sha256"), required<&T::package_id>("package_id"),
        required<&T::package_version>("package_version"),
        required<&T::forked_from_package_sha256, sha256_hex>("forked_from_package_sha256"),
        required<&T::release_id>("release_id"),
        required<&T::product_release_manifest_sha256, sha256_hex>("product_release_manifest_sha256"),
        required<&T::standard_charter_release_trust_manifest_sha256, sha256_hex>(
            "standard_charter_release_trust_manifest_sha256"),
        required<&T::standard_charter_release_status_sha256, sha256_hex>("standard_charter_release_status_sha256"),
        required<&T::standard_charter_release_status_epoch, codec::u64_string>("standard_charter_release_status_epoch"),
        required<&T::signer_role, codec::pinned<"standard_charter_release">>("signer_role"),
        required<&T::signer_epoch, codec::u64_string>("signer_epoch"),
        required<&T::signature_suite_id>("signature_suite_id"),
        required<&T::canonicalization, codec::pinned<"varnel.standard-charter-package.jcs.v1">>("canonicalization"),
        required<&T::package_release_signature_ref>("package_release_signature_ref"));
  }
  static constexpr auto checks() {
    // Members are addressed by written name, so a name changed in describe() has to change here
    // too. The lower bound of 1 rules out the empty text.
    return record_checks<StandardCharterProvenanceV1Unchecked>(
        min_length("package_id", 1), max_length("package_id", 128), character_class("package_id", "identifier"),
        min_length("package_version", 1), max_length("package_version", 64),
        character_class("package_version", "version"), min_length("release_id", 1), max_length("release_id", 128),
        character_class("release_id", "identifier"), min_length("signature_suite_id", 1),
        max_length("signature_suite_id", 128), character_class("signature_suite_id", "identifier"),
        min_length("package_release_signature_ref", 1), max_length("package_release_signature_ref", 256),
        character_class("package_release_signature_ref", "reference"));
  }
  friend bool operator==(const StandardCharterProvenanceV1Unchecked&,
                         const StandardCharterProvenanceV1Unchecked&) = default;
};

using StandardCharterProvenanceV1 = Checked<StandardCharterProvenanceV1Unchecked>;

}  // namespace varnel::schemas
