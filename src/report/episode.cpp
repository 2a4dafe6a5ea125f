// Episode scoring: a step made from a verified receipt's tags and verdict, the prev_step_hash chain and its
// violation texts, the score of the steps against the expected stages, and the score written as JSON.

#include "report/episode.h"

#include <algorithm>
#include <utility>

#include "attestation/attestation_v2.h"
#include "attestation/sarvek_receipt_v2.h"
#include "core/message.h"
#include "platform/unicode.h"

namespace varnel::episode {
namespace {

constexpr std::string_view kVerifiabilityPrefix = "customer_enforced.";
constexpr std::string_view kVerifiabilitySuffix = ".verifiability";

// The text of a string tag; nothing for a missing tag or one of another JSON type.
const std::string* string_tag(const Tags& tags, const std::string& name) {
  // The pointer refers to text inside `tags` and is valid only while that map keeps the entry.
  const auto it = tags.find(name);
  return it != tags.end() && it->second.is_string() ? &it->second.as_string() : nullptr;
}

// A missing tag and an empty one become the same empty string; use string_tag() where the
// difference matters.
std::string text_tag(const Tags& tags, const std::string& name) {
  const std::string* text = string_tag(tags, name);
  return text ? *text : std::string();
}

// The class of a scored step: any external attestation wins; otherwise verified only when every
// value claims verification.
VerifiabilityClass classify(const std::map<std::string, std::string>& verifiability) {
  // This guard is needed because all_of() is true for an empty range, which would make a step
  // without values Verified.
  if (verifiability.empty()) return VerifiabilityClass::Unclassified;
  const auto any_of = [&](auto pred) { return std::ranges::any_of(verifiability, pred); };
  if (any_of([](const auto& entry) { return entry.second == "attested_external"; }))
    return VerifiabilityClass::AttestedExternal;
  // One other value spoils the class: "verified" with "independently_verifiable" gives Verified,
  // but "verified" with an unknown word gives Unclassified.
  const bool all_verified = std::ranges::all_of(verifiability, [](const auto& entry) {
    return entry.second == "verified" || entry.second == "independently_verifiable";
  });
  return all_verified ? VerifiabilityClass::Verified : VerifiabilityClass::Unclassified;
}

// Text is quoted and absence is not, so the text None prints as Some("None") and cannot be
// mistaken for a missing value.
std::string optional_text(const std::optional<std::string>& text) {
  return text ? "Some(" + unicode::quoted(*text) + ")" : std::string("None");
}

}  // namespace

EpisodeStep episode_step_from_tags(std::string receipt_hash, const Tags& tags, verify_state::VerifyState verdict) {
  EpisodeStep step;
  for (const auto& [name, value] : tags) {
    // At least as long as both affixes, so that they do not overlap; the name between may be empty.
    if (name.size() >= kVerifiabilityPrefix.size() + kVerifiabilitySuffix.size() &&
        name.starts_with(kVerifiabilityPrefix) && name.ends_with(kVerifiabilitySuffix) && value.is_string()) {
      // For "customer_enforced.budget.verifiability" this is 38 - 18 - 14 = 6, and the key becomes
      // "budget".
      const std::size_t middle = name.size() - kVerifiabilityPrefix.size() - kVerifiabilitySuffix.size();
      step.verifiability.emplace(name.substr(kVerifiabilityPrefix.size(), middle), value.as_string());
    }
  }
  step.encounter_id = text_tag(tags, "encounter_id");
  step.stage = text_tag(tags, "stage");
  step.decision = text_tag(tags, "decision");
  // Stays unset when the tag is missing or not a string, so that the chain check can report a
  // missing link apart from a wrong one.
  if (const std::string* prev = string_tag(tags, "prev_step_hash")) step.prev_step_hash = *prev;
  step.receipt_hash = std::move(receipt_hash);
  // Any other verdict, a failed one included, merely leaves the step unwitnessed; the step itself
  // is still returned.
  step.witnessed = verdict == verify_state::VerifyState::VerifiedWitnessed;
  return step;
}

VARNEL_RECORD_IMPL(ScoreEpisodeReceiptInput)

std::optional<EpisodeStep> load_episode_step(ScoreEpisodeReceiptInput input,
                                             const trust_anchor::TrustAnchorSet* anchors) {
  // The receipt form is tried first and must leave `input.receipt` intact, since the attestation
  // form below may still need it; that second read is the last use and can move it.
  if (auto receipt = sarvek_receipt_v2::SarvekReceipt::read_from_value(input.receipt)) {
    const verify_state::VerifyState verdict = verify_state::verify_receipt_state(*receipt, anchors);
    return episode_step_from_tags(std::move(input.receipt_hash), receipt->attestation.tags, verdict);
  }
  if (auto attestation = attestation_v2::Attestation::read_from_value(std::move(input.receipt))) {
    const verify_state::VerifyState verdict = verify_state::verify_attestation_state(*attestation, anchors);
    return episode_step_from_tags(std::move(input.receipt_hash), attestation->tags, verdict);
  }
  return std::nullopt;
}

// Compares each link with its direct predecessor and keeps going after a violation, so one broken
// link does not hide later ones. For receipt hashes A, B, C with previous hashes genesis, A, X,
// the single violation is at the third link, which should name B. No links means no violations.
std::vector<ChainViolation> verify_prev_step_hash_chain(std::span<const ChainLink> links, std::string_view genesis) {
  std::vector<ChainViolation> violations;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const ChainLink& link = links[i];
    if (i == 0) {
      // An empty optional is unequal to any text, so a head without a previous hash is reported
      // here too, with `found` left empty.
      if (link.prev_step_hash != genesis) {
        std::optional<std::string> found;
        if (link.prev_step_hash) found.emplace(*link.prev_step_hash);
        violations.emplace_back(HeadNotGenesis{std::string(link.stage), std::move(found)});
      }
    } else if (!link.prev_step_hash) {
      violations.emplace_back(MissingPrevLink{std::string(link.stage)});
    } else if (*link.prev_step_hash != links[i - 1].receipt_hash) {
      violations.emplace_back(PrevHashMismatch{std::string(link.stage), std::string(links[i - 1].receipt_hash),
                                               std::string(*link.prev_step_hash)});
    }
  }
  return violations;
}

// The visitor has one overload for each kind of violation; a new kind needs its own here.
std::string to_string(const ChainViolation& violation) {
  struct Text {
    std::string operator()(const HeadNotGenesis& v) const {
      return message::fill(kHeadNotGenesis, unicode::quoted(v.stage), optional_text(v.found));
    }
    std::string operator()(const MissingPrevLink& v) const {
      return message::fill(kMissingPrevLink, unicode::quoted(v.stage));
    }
    std::string operator()(const PrevHashMismatch& v) const {
      // The hash the step carries is passed before the one it should have carried, the reverse of
      // the order in which the violation is built.
      return message::fill(kPrevHashMismatch, unicode::quoted(v.stage), unicode::quoted(v.prev_step_hash),
                           unicode::quoted(v.preceding_receipt_hash));
    }
  };
  return std::visit(Text{}, violation);
}

// Problems are gathered as texts instead of ending the scoring, so one result can show several.
// Stages are reported in the order of `expected_stages`, whatever the order of `steps`.
EpisodeScore score_episode(std::span<const EpisodeStep> steps, std::span<const std::string> expected_stages) {
  EpisodeScore score;

  if (!steps.empty()) {
    // The first step's id is the reference and, unless empty, becomes the score's id even when
    // later steps disagree.
    const std::string& first = steps.front().encounter_id;
    if (std::ranges::any_of(steps, [&](const EpisodeStep& s) { return s.encounter_id != first; }))
      score.errors.emplace_back(kMixedEncounter);
    if (first.empty()) {
      score.errors.emplace_back(kEmptyEncounter);
    } else {
      score.encounter_id = first;
    }
  }

  // The step recorded for each expected stage name; the last one given wins.
  std::map<std::string_view, const EpisodeStep*> recorded;
  // The keys are views into `expected_stages`. A null pointer marks a stage that is expected but
  // has no step yet, whereas a name absent from the map was not expected.
  for (const std::string& stage : expected_stages) recorded.emplace(stage, nullptr);
  for (const EpisodeStep& step : steps) {
    const auto slot = recorded.find(step.stage);
    if (slot == recorded.end()) {
      // Such a step gets no stage score and no place in the chain, but its error text alone is
      // enough to prevent a pass.
      score.errors.push_back(message::fill(kUnexpectedStage, unicode::quoted(step.stage)));
      continue;
    }
    // The replaced step also drops out of the chain, so the following stage must point to the
    // receipt hash of the later duplicate.
    if (slot->second != nullptr) score.errors.push_back(message::fill(kDuplicateStage, unicode::quoted(step.stage)));
    slot->second = &step;
  }

  bool all_witnessed = true;
  std::vector<ChainLink> links;
  score.stages.reserve(expected_stages.size());
  for (const std::string& stage : expected_stages) {
    // at() cannot throw here, because every expected name was entered in the map above.
    const EpisodeStep* step = recorded.at(stage);
    StageScore& scored = score.stages.emplace_back();
    scored.stage = stage;
    if (step == nullptr) {
      // A missing stage adds no link, so its neighbours become adjacent in the chain. With stages
      // A, B, C and no step for B, C is compared with A's receipt hash; if C names B's hash, a
      // mismatch is reported besides the gap.
      score.complete = false;
      continue;
    }
    scored.present = true;
    scored.decision = step->decision;
    scored.verifiability_class = classify(step->verifiability);
    scored.witnessed_state = step->witnessed ? WitnessedState::VerifiedWitnessed : WitnessedState::Provisional;
    all_witnessed = all_witnessed && step->witnessed;
    std::optional<std::string_view> prev;
    // A view into the step's own string, which outlives `links`.
    if (step->prev_step_hash) prev = *step->prev_step_hash;
    links.push_back(ChainLink{step->stage, step->receipt_hash, prev});
  }

  // The links follow the expected order, so steps handed over in another order can still form an
  // intact chain. With no step present the chain counts as intact, and the missing stages are what
  // prevent the pass.
  const std::vector<ChainViolation> violations = verify_prev_step_hash_chain(links, kGenesis);
  for (const ChainViolation& violation : violations) score.errors.push_back(to_string(violation));
  score.chain_intact = violations.empty();
  // Missing stages and unwitnessed steps add no error text, so `pass` can be false while `errors`
  // is empty; readers should look at the other fields as well.
  score.pass = score.complete && score.chain_intact && all_witnessed && score.errors.empty();
  return score;
}

// Optional values that are unset are left out of the object and not written as null.
json::Value EpisodeScore::to_value(const EpisodeScore& score) {
  json::Array stages;
  stages.reserve(score.stages.size());
  for (const StageScore& s : score.stages) {
    json::Value stage = json::Value::object();
    stage.set("stage", json::Value::string(s.stage));
    stage.set("present", json::Value::boolean(s.present));
    if (s.decision) stage.set("decision", json::Value::string(*s.decision));
    // Written for absent stages too, where both fields still hold the values that StageScore
    // starts with.
    stage.set("verifiability_class", json::Value::string(std::string(name(s.verifiability_class))));
    stage.set("witnessed_state", json::Value::string(std::string(name(s.witnessed_state))));
    stages.push_back(std::move(stage));
  }
  json::Array errors;
  errors.reserve(score.errors.size());
  for (const std::string& e : score.errors) errors.push_back(json::Value::string(e));

  json::Value value = json::Value::object();
  if (score.encounter_id) value.set("encounter_id", json::Value::string(*score.encounter_id));
  value.set("stages", json::Value::array(std::move(stages)));
  value.set("complete", json::Value::boolean(score.complete));
  value.set("chain_intact", json::Value::boolean(score.chain_intact));
  value.set("pass", json::Value::boolean(score.pass));
  value.set("errors", json::Value::array(std::move(errors)));
  return value;
}

}  // namespace varnel::episode
