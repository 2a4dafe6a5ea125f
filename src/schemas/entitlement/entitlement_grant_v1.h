/*
 * Describes a grant as one struct template, instantiated once per kind, and gathers the kinds in a
 * variant tagged by their words. Each kind's `describe` maps its members to names and codecs,
 * while the rules on the id and the time window sit in the union's `checks`. A kind taken alone
 * therefore carries none of those rules. `EntitlementGrantV1` is the checked form, and the
 * `Unchecked` struct is the plain data beneath it.
 */
#pragma once
// An entitlement grant: one subject of the grant's kind, granted from `valid_from` until (strictly before)
// `valid_until`. A union tagged by "kind"; every kind carries the same four members.

#include <string>
#include <variant>

#include "schemas/entitlement/entitlement_grant_subjects_v1.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

// One kind of grant: `Variant` is the name its messages print, `Subject` the subject record it carries.
template <FixedString Variant, class Subject>
struct EntitlementGrantV1Kind {
  std::string grant_id;
  std::string valid_from;
  std::string valid_until;
  Subject subject;

  static constexpr auto describe() {
    using T = EntitlementGrantV1Kind;
    // These member names are the same in every kind, which lets the union's `checks` name them
    // once for all eight; a member renamed here needs the same change there.
    return record(Variant.view(), required<&T::grant_id>("grant_id"),
                  required<&T::valid_from, codec::ts_iso_micros>("valid_from"),
                  required<&T::valid_until, codec::ts_iso_micros>("valid_until"), required<&T::subject>("subject"));
  }
  friend bool operator==(const EntitlementGrantV1Kind&, const EntitlementGrantV1Kind&) = default;
};

using EntitlementGrantV1Control = EntitlementGrantV1Kind<"Control", EntitlementGrantV1_EntitlementGrantControlSubject>;
using EntitlementGrantV1ControlAction =
    EntitlementGrantV1Kind<"ControlAction", EntitlementGrantV1_EntitlementGrantControlActionSubject>;
using EntitlementGrantV1DriftRecipe =
    EntitlementGrantV1Kind<"DriftRecipe", EntitlementGrantV1_EntitlementGrantDriftRecipeSubject>;
using EntitlementGrantV1EvidencePolicy =
    EntitlementGrantV1Kind<"EvidencePolicy", EntitlementGrantV1_EntitlementGrantEvidencePolicySubject>;
using EntitlementGrantV1EvaluationPolicy =
    EntitlementGrantV1Kind<"EvaluationPolicy", EntitlementGrantV1_EntitlementGrantEvaluationPolicySubject>;
using EntitlementGrantV1ModelRole =
    EntitlementGrantV1Kind<"ModelRole", EntitlementGrantV1_EntitlementGrantModelRoleSubject>;
using EntitlementGrantV1ModelManifest =
    EntitlementGrantV1Kind<"ModelManifest", EntitlementGrantV1_EntitlementGrantModelManifestSubject>;
using EntitlementGrantV1ModelPack =
    EntitlementGrantV1Kind<"ModelPack", EntitlementGrantV1_EntitlementGrantModelPackSubject>;

struct EntitlementGrantV1Unchecked {
  std::variant<EntitlementGrantV1Control, EntitlementGrantV1ControlAction, EntitlementGrantV1DriftRecipe,
               EntitlementGrantV1EvidencePolicy, EntitlementGrantV1EvaluationPolicy, EntitlementGrantV1ModelRole,
               EntitlementGrantV1ModelManifest, EntitlementGrantV1ModelPack>
      value;

  VARNEL_RECORD(EntitlementGrantV1Unchecked);
  static constexpr auto describe() {
    // The tag words follow the order of the variant's alternatives: `model_role` is sixth in both
    // lists. A new kind needs its type and its word at the same position.
    return tagged_union<&EntitlementGrantV1Unchecked::value>(
        "EntitlementGrantV1Unchecked", "kind", "control", "control_action", "drift_recipe", "evidence_policy",
        "evaluation_policy", "model_role", "model_manifest", "model_pack");
  }
  static constexpr auto checks() {
    // Both ends of the length range are allowed: an id of length 3 is refused, 4 and 128 pass, 129
    // is refused. The window can't be empty, since equal times fail the strict comparison.
    return record_checks<EntitlementGrantV1Unchecked>(min_length("grant_id", 4), max_length("grant_id", 128),
                                                      character_class("grant_id", "identifier"),
                                                      less_than("valid_from", "valid_until"));
  }
  friend bool operator==(const EntitlementGrantV1Unchecked&, const EntitlementGrantV1Unchecked&) = default;
};

using EntitlementGrantV1 = Checked<EntitlementGrantV1Unchecked>;

}  // namespace varnel::schemas
