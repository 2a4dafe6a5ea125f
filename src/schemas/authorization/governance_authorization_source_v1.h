/*
 * Identifies a governance snapshot by kind, version and digest. The schema text, the version and
 * the digest are constrained by codecs in describe() and the kind by its enum, so there is no
 * checks() and the struct is used without a Checked alias.
 */
#pragma once
// The governance snapshot an activation actor's authorization was taken from. Reading is the whole check.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class GovernanceAuthorizationSourceV1SourceKind : std::uint8_t {
  CustomerRbacSnapshot,
  LocalGovernanceAclSnapshot
};

constexpr auto unit_variant_names(GovernanceAuthorizationSourceV1SourceKind) {
  return std::to_array<std::string_view>({"customer_rbac_snapshot", "local_governance_acl_snapshot"});
}

struct GovernanceAuthorizationSourceV1 {
  // Repeated literally in the pinned codec below; the two texts have to stay equal. The schema
  // member does not take it by default.
  static constexpr std::string_view kSchema = "varnel.governance_authorization_source.v1";

  std::string schema;
  // Defaults to CustomerRbacSnapshot, the zero enumerator, so a local snapshot has to be set
  // explicitly.
  GovernanceAuthorizationSourceV1SourceKind source_kind{};
  // To find the newer of two versions, convert them first: "10" is less than "9" as text.
  std::string source_version;  // canonical decimal u64 text
  std::string source_sha256;

  VARNEL_RECORD(GovernanceAuthorizationSourceV1);
  static constexpr auto describe() {
    using T = GovernanceAuthorizationSourceV1;
    return record("GovernanceAuthorizationSourceV1",
                  required<&T::schema, codec::pinned<"varnel.governance_authorization_source.v1">>("schema"),
                  required<&T::source_kind>("source_kind"),
                  required<&T::source_version, codec::u64_string>("source_version"),
                  required<&T::source_sha256, codec::sha256_hex>("source_sha256"));
  }
  friend bool operator==(const GovernanceAuthorizationSourceV1&, const GovernanceAuthorizationSourceV1&) = default;
};

}  // namespace varnel::schemas
