#pragma once
// Episode scoring: whether the receipts of one governed encounter form one complete, correctly chained
// and independently witnessed episode. Each stage of the encounter leaves one signed receipt whose tags
// name the encounter, the stage, the decision taken and the hash of the previous stage's receipt; the
// caller verifies each receipt, turns it into a step, and scores the steps against the stages it
// expects. Scoring never fails: every problem found is a text in the score.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "artifacts/verify_state.h"
#include "platform/json/value.h"
#include "schemas/runtime/record.h"
#include "trust/trust_anchor.h"

namespace varnel::episode {

// The text the first link of a chain must commit.
inline constexpr std::string_view kGenesis = "genesis";

// Messages; "{}" marks where a value goes (message::fill). Stages and hashes go in quoted
// (unicode::quoted), an optional hash as None or Some("...").
inline constexpr std::string_view kMixedEncounter = "mixed encounter_id: steps span more than one episode";
inline constexpr std::string_view kEmptyEncounter =
    "empty encounter_id: no committed episode correlation key (encounter_id tag missing or blank on every step)";
inline constexpr std::string_view kUnexpectedStage = "unexpected stage: {}";
inline constexpr std::string_view kDuplicateStage = "duplicate stage: {}";
inline constexpr std::string_view kHeadNotGenesis = "chain: head stage {} does not commit genesis (found {})";
inline constexpr std::string_view kMissingPrevLink = "chain: stage {} is missing its prev_step_hash link";
inline constexpr std::string_view kPrevHashMismatch = "chain: stage {} prev_step_hash {} != preceding receipt_hash {}";

// The tags of a signed attestation, by name (the attestation's own tag map).
using Tags = std::map<std::string, json::Value>;

// One verified receipt, as far as scoring reads it. A tag that is missing or not a JSON string gives
// the empty text (or no prev_step_hash).
struct EpisodeStep {
  std::string encounter_id;
  std::string stage;
  std::string decision;
  std::string receipt_hash;  // the caller's correlation text for the receipt, copied as given
  std::optional<std::string> prev_step_hash;
  // NAME -> value of each string tag "customer_enforced.NAME.verifiability".
  std::map<std::string, std::string> verifiability;
  bool witnessed = false;  // the receipt's verdict was verified_witnessed
  friend bool operator==(const EpisodeStep&, const EpisodeStep&) = default;
};

// Reads only the tags encounter_id, stage, decision, prev_step_hash and the verifiability tags.
EpisodeStep episode_step_from_tags(std::string receipt_hash, const Tags& tags, verify_state::VerifyState verdict);

// One element of the receipt array of an episode: the signed artifact, kept exactly as read, and the
// operator's correlation text for it, which links the steps and is never checked or recomputed.
struct ScoreEpisodeReceiptInput {
  json::Value receipt;
  std::string receipt_hash;

  VARNEL_RECORD(ScoreEpisodeReceiptInput);
  static constexpr auto describe() {
    using T = ScoreEpisodeReceiptInput;
    using namespace schemas;
    return record("ScoreEpisodeReceiptInput", required<&T::receipt>("receipt"),
                  required<&T::receipt_hash>("receipt_hash"))
        .skip_unknown_members();
  }
};

// The step of one element: its receipt read as a witness receipt, else as a legacy attestation, and
// verified under the anchors (none: no anchors), whose verdict alone decides whether the step is
// witnessed; the artifact's tags make the rest. None for a receipt that is neither artifact.
std::optional<EpisodeStep> load_episode_step(ScoreEpisodeReceiptInput input,
                                             const trust_anchor::TrustAnchorSet* anchors);

enum class VerifiabilityClass : std::uint8_t { Verified, AttestedExternal, Unclassified };
constexpr auto unit_variant_names(VerifiabilityClass) {
  return std::to_array<std::string_view>({"verified", "attested_external", "unclassified"});
}

enum class WitnessedState : std::uint8_t { VerifiedWitnessed, Provisional, Absent };
constexpr auto unit_variant_names(WitnessedState) {
  return std::to_array<std::string_view>({"verified_witnessed", "provisional", "absent"});
}

constexpr std::string_view name(VerifiabilityClass c) { return unit_variant_names(c)[static_cast<std::size_t>(c)]; }
constexpr std::string_view name(WitnessedState s) { return unit_variant_names(s)[static_cast<std::size_t>(s)]; }

// One expected stage: the step scored for it, if any.
struct StageScore {
  std::string stage;
  bool present = false;
  std::optional<std::string> decision;  // exactly when present
  VerifiabilityClass verifiability_class = VerifiabilityClass::Unclassified;
  WitnessedState witnessed_state = WitnessedState::Absent;
  friend bool operator==(const StageScore&, const StageScore&) = default;
};

struct EpisodeScore {
  std::optional<std::string> encounter_id;
  std::vector<StageScore> stages;  // one per expected stage, in that order
  bool complete = true;
  bool chain_intact = true;
  bool pass = false;
  std::vector<std::string> errors;  // in the order found

  // An object of encounter_id (left out when absent), stages, complete, chain_intact, pass and errors;
  // a stage leaves out decision when it has none.
  static json::Value to_value(const EpisodeScore& score);
};

// The steps in the order their receipts were given; the expected stage names in episode order. The last
// step of a stage is the one scored. Passes only when every expected stage has a step, the chain is
// intact, every scored step is witnessed and nothing else was found.
EpisodeScore score_episode(std::span<const EpisodeStep> steps, std::span<const std::string> expected_stages);

// One link of the hash chain: a scored step's stage, receipt hash and link to its predecessor.
struct ChainLink {
  std::string_view stage;
  std::string_view receipt_hash;
  std::optional<std::string_view> prev_step_hash;
};

// The head's prev_step_hash is not the text it must commit (`found` is what it has).
struct HeadNotGenesis {
  std::string stage;
  std::optional<std::string> found;
  friend bool operator==(const HeadNotGenesis&, const HeadNotGenesis&) = default;
};
// A later link has no prev_step_hash.
struct MissingPrevLink {
  std::string stage;
  friend bool operator==(const MissingPrevLink&, const MissingPrevLink&) = default;
};
// A later link's prev_step_hash is not the preceding link's receipt hash.
struct PrevHashMismatch {
  std::string stage;
  std::string preceding_receipt_hash;
  std::string prev_step_hash;
  friend bool operator==(const PrevHashMismatch&, const PrevHashMismatch&) = default;
};
using ChainViolation = std::variant<HeadNotGenesis, MissingPrevLink, PrevHashMismatch>;

// Every link is checked, in order; byte-for-byte comparisons.
std::vector<ChainViolation> verify_prev_step_hash_chain(std::span<const ChainLink> links, std::string_view genesis);

// The error text of a violation.
std::string to_string(const ChainViolation& violation);

}  // namespace varnel::episode
