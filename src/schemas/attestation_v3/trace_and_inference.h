/*
 * Defines a record for the position in a trace and one for the model call, both used through
 * Checked aliases. Numbers such as the sequence index and the token counts are held as u64 text,
 * and their form comes from the codecs in describe(). Names, correlation values and list sizes are
 * limited in checks(). Neither record's rules refer to the other, so agreement between them has to
 * be established by the code that holds both.
 */
#pragma once
// What a v3 attestation says of the operation itself: its place in a trace and the facts of the model
// call.

#include <optional>
#include <string>
#include <vector>

#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct AttestationV3_TraceUnchecked {
  std::string correlation_id;
  std::optional<std::string> correlation_alias;
  std::string stage;
  // Required, yet it may be empty: a step without parents is written as an empty list and not by
  // leaving the member out. Order counts for ==.
  std::vector<std::string> parent_step;
  // Text of a u64, so index "10" follows "9" only after conversion to a number.
  std::optional<std::string> sequence_index;

  VARNEL_RECORD(AttestationV3_TraceUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_TraceUnchecked;
    return record("AttestationV3__TraceUnchecked", required<&T::correlation_id>("correlation_id"),
                  optional<&T::correlation_alias>("correlation_alias"), required<&T::stage>("stage"),
                  required<&T::parent_step>("parent_step"),
                  optional<&T::sequence_index, codec::u64_string>("sequence_index"));
  }
  // The two correlation members have no length rule, as the character class is the sole limit set
  // on them here. The parent list may hold up to 256 entries, and a repeated parent fails unique.
  static constexpr auto checks() {
    return record_checks<AttestationV3_TraceUnchecked>(
        character_class("correlation_id", "hmac_sha256_commitment"),
        character_class("correlation_alias", "hmac_sha256_commitment"), min_length("stage", 1),
        max_length("stage", 128), character_class("stage", "identifier"), max_items("parent_step", 256),
        unique("parent_step", "$canonical"));
  }
  friend bool operator==(const AttestationV3_TraceUnchecked&, const AttestationV3_TraceUnchecked&) = default;
};
using AttestationV3_Trace = Checked<AttestationV3_TraceUnchecked>;

struct AttestationV3_InferenceUnchecked {
  std::string provider;
  // The requested and the reported model are independent optionals: either may be present alone,
  // and no rule asks that they be equal.
  std::optional<std::string> requested_model;
  std::optional<std::string> reported_model;
  // An absent count and "0" are different values: the first states no count, the second states
  // zero tokens. Code that adds up usage has to choose what an absent count means.
  std::optional<std::string> input_tokens;
  std::optional<std::string> output_tokens;
  std::string protocol;
  // Held to SHA-256 hex by its codec, so it refers to something by digest and cannot carry an
  // identifier such as a correlation id.
  std::optional<std::string> replay_of;

  VARNEL_RECORD(AttestationV3_InferenceUnchecked);
  static constexpr auto describe() {
    using T = AttestationV3_InferenceUnchecked;
    return record("AttestationV3__InferenceUnchecked", required<&T::provider>("provider"),
                  optional<&T::requested_model>("requested_model"), optional<&T::reported_model>("reported_model"),
                  optional<&T::input_tokens, codec::u64_string>("input_tokens"),
                  optional<&T::output_tokens, codec::u64_string>("output_tokens"), required<&T::protocol>("protocol"),
                  optional<&T::replay_of, codec::sha256_hex>("replay_of"));
  }
  // Provider and protocol must be identifiers of at most 128. The model names get twice that
  // length and no character class, so a name with slashes or colons passes as long as it is not
  // empty.
  static constexpr auto checks() {
    return record_checks<AttestationV3_InferenceUnchecked>(
        min_length("provider", 1), max_length("provider", 128), character_class("provider", "identifier"),
        min_length("requested_model", 1), max_length("requested_model", 256), min_length("reported_model", 1),
        max_length("reported_model", 256), min_length("protocol", 1), max_length("protocol", 128),
        character_class("protocol", "identifier"));
  }
  friend bool operator==(const AttestationV3_InferenceUnchecked&, const AttestationV3_InferenceUnchecked&) = default;
};
using AttestationV3_Inference = Checked<AttestationV3_InferenceUnchecked>;

}  // namespace varnel::schemas
