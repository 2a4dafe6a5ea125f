#pragma once
// Two parts of an activation candidate that pin by digest what the activation was compiled against: the
// runtime-dependency predicate set with the generator that compiled it (`runtime_dependencies`), and the
// catalogs and schema bundle (`catalogs`). Neither has checks of its own: its member readers test it whole.

#include <string>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ActivationCandidateV1_ActivationCandidateRuntimeDependencies {
  std::string predicate_set_sha256;
  std::string generator_id;
  std::string generator_version;
  std::string generator_content_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateRuntimeDependencies);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateRuntimeDependencies;
    return record(
        "ActivationCandidateV1__ActivationCandidateRuntimeDependencies",
        required<&T::predicate_set_sha256, codec::sha256_hex>("predicate_set_sha256"),
        required<&T::generator_id, codec::pinned<"cte-runtime-dependency-predicate-compiler">>("generator_id"),
        required<&T::generator_version, codec::pinned<"1.0.0">>("generator_version"),
        required<&T::generator_content_sha256, codec::sha256_hex>("generator_content_sha256"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateRuntimeDependencies&,
                         const ActivationCandidateV1_ActivationCandidateRuntimeDependencies&) = default;
};

struct ActivationCandidateV1_ActivationCandidateCatalogs {
  std::string control_sha256;
  std::string drift_recipe_sha256;
  std::string drift_detector_sha256;
  std::string model_sha256;
  std::string schema_bundle_sha256;

  VARNEL_RECORD(ActivationCandidateV1_ActivationCandidateCatalogs);
  static constexpr auto describe() {
    using T = ActivationCandidateV1_ActivationCandidateCatalogs;
    using codec::sha256_hex;
    return record("ActivationCandidateV1__ActivationCandidateCatalogs",
                  required<&T::control_sha256, sha256_hex>("control_sha256"),
                  required<&T::drift_recipe_sha256, sha256_hex>("drift_recipe_sha256"),
                  required<&T::drift_detector_sha256, sha256_hex>("drift_detector_sha256"),
                  required<&T::model_sha256, sha256_hex>("model_sha256"),
                  required<&T::schema_bundle_sha256, sha256_hex>("schema_bundle_sha256"));
  }
  friend bool operator==(const ActivationCandidateV1_ActivationCandidateCatalogs&,
                         const ActivationCandidateV1_ActivationCandidateCatalogs&) = default;
};

}  // namespace varnel::schemas
