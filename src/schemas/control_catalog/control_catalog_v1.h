#pragma once
// The control catalog, "varnel.control_catalog.v1": the released list of the platform's controls under
// six fixed categories, the digests that pin it, and its release signature set (checked for form only).
// It carries its own digest, `catalog_sha256`, over its written form (see the self-hash below).
//
// Reading it (`ControlCatalogV1::read_from_value`) reads and checks every category and control as it is
// met, then checks the catalog; `controlcatalogv1_verify_self_hash` then recomputes the digest.

#include <string>
#include <string_view>
#include <vector>

#include "schemas/control_catalog/categories.h"
#include "schemas/control_catalog/control.h"
#include "schemas/runtime/record.h"
#include "schemas/runtime/self_hash.h"
#include "schemas/signatures/signature_set_v1.h"

namespace varnel::schemas {

// Every catalog holds exactly these six categories, once each, in this order of display.
inline constexpr std::string_view kControlCatalogV1CategoryIds =
    R"(["prompt_attack","privacy","lexical_policy","policy_conformity","grounding","content_safety"])";
inline constexpr std::string_view kControlCatalogV1CategoryDisplayOrders =
    R"({"prompt_attack":10,"privacy":20,"lexical_policy":30,"policy_conformity":40,"grounding":50,"content_safety":80})";

struct ControlCatalogV1Unchecked {
  static constexpr std::string_view kSchema = "varnel.control_catalog.v1";

  std::string schema;
  std::string catalog_id;
  std::string catalog_version;
  std::string catalog_sha256;
  std::string semantic_concept_catalog_sha256;
  std::vector<ControlCatalogV1_Category> categories;  // document order
  std::vector<ControlCatalogV1_Control> controls;     // document order
  std::string release_signature_policy_sha256;
  SignatureSetV1 release_signature_set;

  VARNEL_RECORD(ControlCatalogV1Unchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1Unchecked;
    using codec::sha256_hex;
    return record(
        "ControlCatalogV1Unchecked", required<&T::schema, codec::pinned<"varnel.control_catalog.v1">>("schema"),
        required<&T::catalog_id, codec::pinned<"controls">>("catalog_id"),
        required<&T::catalog_version>("catalog_version"), required<&T::catalog_sha256, sha256_hex>("catalog_sha256"),
        required<&T::semantic_concept_catalog_sha256, sha256_hex>("semantic_concept_catalog_sha256"),
        required<&T::categories, codec::non_empty_list<>>("categories"), required<&T::controls>("controls"),
        required<&T::release_signature_policy_sha256, sha256_hex>("release_signature_policy_sha256"),
        required<&T::release_signature_set>("release_signature_set"));
  }
  // Order and uniqueness come before the set and the mapping: six right categories in a wrong order
  // are "must be sorted"; a wrong display order in the right order fails only the mapping.
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1Unchecked>(
        min_length("catalog_version", 1), max_length("catalog_version", 64),
        character_class("catalog_version", "version"), min_items("categories", 6), max_items("categories", 6),
        sorted("categories", "display_order"), unique("categories", "category_id", "display_order"),
        max_items("controls", 4096), sorted("controls", "control_id"), unique("controls", "control_id"),
        exact_membership("categories", "category_id", kControlCatalogV1CategoryIds).each_once(),
        exact_mapping("categories", "category_id", "display_order", kControlCatalogV1CategoryDisplayOrders)
            .each_once());
  }
  friend bool operator==(const ControlCatalogV1Unchecked&, const ControlCatalogV1Unchecked&) = default;
};

using ControlCatalogV1 = Checked<ControlCatalogV1Unchecked>;

// The self-hash: SHA-256 of "varnel.control_catalog.v1", a line feed and the canonical JSON of the written
// form without `catalog_sha256` and `release_signature_set`.
inline constexpr SelfHashConvention kControlCatalogV1SelfHash{"varnel.control_catalog.v1", "catalog_sha256",
                                                              "release_signature_set"};

Read<json::Value> controlcatalogv1_canonical_preimage(const ControlCatalogV1& catalog);
Read<std::string> controlcatalogv1_canonical_bytes(const ControlCatalogV1& catalog);
// True when the stored self-hash matches; a mismatch is false, not an error.
Read<bool> controlcatalogv1_verify_self_hash(const ControlCatalogV1& catalog);

}  // namespace varnel::schemas
