/*
 * Defines small records for the subjects of grants: each struct has one or two members and a
 * describe() that maps them to written names. Those with an identifier also have a checks() that
 * hands the member's name to one shared template, and a Checked alias after the struct that names
 * the checked form. The template gets the member as text, so the name in checks() must be the same
 * as in describe(). The manifest subject holds a digest alone and has neither checks() nor alias.
 */
#pragma once
// What a grant entitles, one record per grant kind. Each names one thing by an identifier (checked: 1 to
// 128 characters of class identifier) or by a digest (checked by its reader); nothing is looked up.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

// The checks of a subject's one identifier member.
template <class T>
consteval auto identifier_subject_checks(std::string_view member) {
  // Being consteval, this runs at compile time only, so `member` must be a constant such as a
  // string literal. An id of 128 characters is within the limit and one of 129 is not; an empty id
  // already fails min_length.
  return record_checks<T>(min_length(member, 1), max_length(member, 128), character_class(member, "identifier"));
}

// Carries no action, so it names the control as a whole; the control-action subject below adds one
// action to the same kind of id.
struct EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked {
  std::string control_id;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked;
    // The first text is the record's own name, with a double underscore where the C++ type has a
    // single one; the difference is deliberate in form, so do not derive one from the other by
    // copying.
    return record("EntitlementGrantV1__EntitlementGrantControlSubjectUnchecked",
                  required<&T::control_id>("control_id"));
  }
  static constexpr auto checks() {
    // The template argument must be the enclosing struct, because the checks are built for that
    // type; take care when copying a subject to make a new one.
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked>("control_id");
  }
  // Compares the id text exactly, so ids that differ only in letter case are different subjects.
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantControlSubject =
    Checked<EntitlementGrantV1_EntitlementGrantControlSubjectUnchecked>;

// The inline action intents of a control, in their declared order.
enum class EntitlementGrantV1_EntitlementGrantControlActionSubjectAction : std::uint8_t {
  // As the first enumerator this has the value 0, which is what `action{}` gives before a reader
  // sets it.
  Flag,
  Block,
  HoldForReview,
  Observe,
  Throttle,
  Redact,
  Refuse,
};

constexpr auto unit_variant_names(EntitlementGrantV1_EntitlementGrantControlActionSubjectAction) {
  // Element and enumerator must keep the same position: HoldForReview is 2 and "hold_for_review"
  // is element 2. Adding an action means adding its text at the matching place.
  return std::to_array<std::string_view>(
      {"flag", "block", "hold_for_review", "observe", "throttle", "redact", "refuse"});
}

// One record names one control with one action. A control entitled to both "block" and "redact"
// therefore takes two subjects with the same control_id.
struct EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked {
  std::string control_id;
  EntitlementGrantV1_EntitlementGrantControlActionSubjectAction action{};

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked;
    return record("EntitlementGrantV1__EntitlementGrantControlActionSubjectUnchecked",
                  required<&T::control_id>("control_id"), required<&T::action>("action"));
  }
  static constexpr auto checks() {
    // Only control_id is checked here. The action needs no rule of its own, as its enum type
    // limits it to the listed texts when it is read.
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked>("control_id");
  }
  // Both members count: the same control with "flag" and with "block" gives two unequal subjects.
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantControlActionSubject =
    Checked<EntitlementGrantV1_EntitlementGrantControlActionSubjectUnchecked>;

// The recipe is named by id alone, with no digest beside it, so the record does not say which
// content the recipe had.
struct EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked {
  std::string drift_recipe_id;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked;
    return record("EntitlementGrantV1__EntitlementGrantDriftRecipeSubjectUnchecked",
                  required<&T::drift_recipe_id>("drift_recipe_id"));
  }
  static constexpr auto checks() {
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked>("drift_recipe_id");
  }
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantDriftRecipeSubject =
    Checked<EntitlementGrantV1_EntitlementGrantDriftRecipeSubjectUnchecked>;

// The evidence-policy and evaluation-policy subjects are alike but for the name their messages print.
struct EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked {
  // The member name is shared with the evaluation-policy subject, so the id alone does not tell
  // which kind of policy is meant; the record's type does.
  std::string policy_id;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked;
    return record("EntitlementGrantV1__EntitlementGrantEvidencePolicySubjectUnchecked",
                  required<&T::policy_id>("policy_id"));
  }
  static constexpr auto checks() {
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked>("policy_id");
  }
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantEvidencePolicySubject =
    Checked<EntitlementGrantV1_EntitlementGrantEvidencePolicySubjectUnchecked>;

// A separate C++ type from the evidence-policy subject in spite of the equal members, so the
// compiler can tell the two kinds of policy apart.
struct EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked {
  std::string policy_id;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked;
    return record("EntitlementGrantV1__EntitlementGrantEvaluationPolicySubjectUnchecked",
                  required<&T::policy_id>("policy_id"));
  }
  static constexpr auto checks() {
    // Uses the same member text as the evidence-policy checks; only the template argument differs,
    // and it must name this struct.
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked>("policy_id");
  }
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantEvaluationPolicySubject =
    Checked<EntitlementGrantV1_EntitlementGrantEvaluationPolicySubjectUnchecked>;

// The role is free text within the identifier rules, not an enum, so a new role needs no change
// here.
struct EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked {
  std::string model_role;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked;
    return record("EntitlementGrantV1__EntitlementGrantModelRoleSubjectUnchecked",
                  required<&T::model_role>("model_role"));
  }
  static constexpr auto checks() {
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked>("model_role");
  }
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantModelRoleSubject =
    Checked<EntitlementGrantV1_EntitlementGrantModelRoleSubjectUnchecked>;

// Digest first, then the profile: in the array form, the member list of messages and the written form.
struct EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked {
  // Pins the exact manifest: a pack whose manifest changes has another digest and so needs another
  // subject.
  std::string model_pack_manifest_sha256;
  std::string profile_id;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked;
    return record("EntitlementGrantV1__EntitlementGrantModelPackSubjectUnchecked",
                  required<&T::model_pack_manifest_sha256, codec::sha256_hex>("model_pack_manifest_sha256"),
                  required<&T::profile_id>("profile_id"));
  }
  static constexpr auto checks() {
    // Names profile_id only, because the helper takes a single identifier; the digest's form is
    // already settled by sha256_hex in describe().
    return identifier_subject_checks<EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked>("profile_id");
  }
  // Two profiles of one pack are unequal subjects, as are two packs that use the same profile id.
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked&,
                         const EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked&) = default;
};
using EntitlementGrantV1_EntitlementGrantModelPackSubject =
    Checked<EntitlementGrantV1_EntitlementGrantModelPackSubjectUnchecked>;

// Its reader is its whole check: no unchecked twin.
struct EntitlementGrantV1_EntitlementGrantModelManifestSubject {
  // With no identifier member there is nothing for identifier_subject_checks to check, so the form
  // of this digest rests on its codec alone.
  std::string model_manifest_sha256;

  VARNEL_RECORD(EntitlementGrantV1_EntitlementGrantModelManifestSubject);
  static constexpr auto describe() {
    using T = EntitlementGrantV1_EntitlementGrantModelManifestSubject;
    // The record name has no "Unchecked" ending, unlike the other subjects, since this struct is
    // itself the finished type.
    return record("EntitlementGrantV1__EntitlementGrantModelManifestSubject",
                  required<&T::model_manifest_sha256, codec::sha256_hex>("model_manifest_sha256"));
  }
  friend bool operator==(const EntitlementGrantV1_EntitlementGrantModelManifestSubject&,
                         const EntitlementGrantV1_EntitlementGrantModelManifestSubject&) = default;
};

}  // namespace varnel::schemas
