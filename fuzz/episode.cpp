// Episode scoring, as `score-episode` meets it: the episode's receipt array, then, each after a NUL
// byte, a trust-anchor manifest and the expected stages, one a line (without that part, the command's
// four default stages). Every receipt is loaded as the command loads it (a witness receipt, else a
// legacy attestation, each verified) once with the anchors and once without, and both step lists are
// scored. For every input:
//   - one stage score per expected stage, in order; a stage is present exactly when it has a decision,
//     and an absent stage is unclassified and absent; complete exactly when every stage is present;
//   - the chain is intact exactly when no error is a chain error; the score passes exactly when it is
//     complete, intact, free of errors and every stage is witnessed; an encounter is named exactly when
//     the first step has one;
//   - only a witness receipt can make a witnessed step, and only with anchors: without them no stage is
//     witnessed and only an empty episode of no stages passes;
//   - the anchors change nothing in the score but which present stages are witnessed (and so `pass`);
//   - the JSON form has a stage object per stage, with a decision exactly when present.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "attestation/sarvek_receipt_v2.h"
#include "fuzz_support.h"
#include "platform/json/reader.h"
#include "report/episode.h"
#include "trust/trust_anchor.h"

using namespace varnel;

namespace {

using episode::EpisodeScore;
using episode::EpisodeStep;
using episode::ScoreEpisodeReceiptInput;
using episode::WitnessedState;

// The steps as the command loads them; none when a receipt is neither artifact (the command ends there).
// Only a witness receipt can make a witnessed step: a legacy attestation never is.
std::optional<std::vector<EpisodeStep>> episode_steps(const std::vector<ScoreEpisodeReceiptInput>& inputs,
                                                      const trust_anchor::TrustAnchorSet* anchors) {
  std::vector<EpisodeStep> steps;
  for (const ScoreEpisodeReceiptInput& input : inputs) {
    auto step = episode::load_episode_step(input, anchors);
    if (!step) return std::nullopt;
    if (step->witnessed) {
      fuzz::require(sarvek_receipt_v2::SarvekReceipt::read_from_value(input.receipt).has_value(),
                    "only a witness receipt makes a witnessed step");
    }
    steps.push_back(std::move(*step));
  }
  return steps;
}

std::vector<std::string> expected_stages_of(std::optional<std::string_view> part) {
  if (!part) return {"consent", "transcription", "note_draft", "ehr_write"};
  std::vector<std::string> stages;
  for (std::string_view rest = *part; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    stages.emplace_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  return stages;
}

void check_score(const EpisodeScore& score, const std::vector<EpisodeStep>& steps,
                 const std::vector<std::string>& expected) {
  fuzz::require(score.stages.size() == expected.size(), "one stage score per expected stage");
  bool all_present = true;
  bool all_witnessed = true;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const episode::StageScore& s = score.stages[i];
    fuzz::require(s.stage == expected[i], "the stage scores follow the expected stages");
    fuzz::require(s.present == s.decision.has_value(), "a stage has a decision exactly when present");
    if (s.present) {
      fuzz::require(s.witnessed_state != WitnessedState::Absent, "a present stage is witnessed or provisional");
    } else {
      fuzz::require(s.witnessed_state == WitnessedState::Absent &&
                        s.verifiability_class == episode::VerifiabilityClass::Unclassified,
                    "an absent stage is absent and unclassified");
    }
    all_present = all_present && s.present;
    all_witnessed = all_witnessed && (!s.present || s.witnessed_state == WitnessedState::VerifiedWitnessed);
  }
  fuzz::require(score.complete == all_present, "complete exactly when every stage is present");
  const bool chain_error =
      std::ranges::any_of(score.errors, [](const std::string& e) { return e.starts_with("chain: "); });
  fuzz::require(score.chain_intact != chain_error, "the chain is intact exactly when no error is a chain error");
  fuzz::require(score.pass == (score.complete && score.chain_intact && score.errors.empty() && all_witnessed),
                "the score passes exactly when complete, intact, without errors and witnessed");
  fuzz::require(score.encounter_id.has_value() == (!steps.empty() && !steps.front().encounter_id.empty()),
                "an encounter is named exactly when the first step names one");
  if (steps.empty()) fuzz::require(score.errors.empty(), "no steps, no errors");

  const json::Value form = EpisodeScore::to_value(score);
  const json::Value* stages = form.find("stages");
  fuzz::require(stages != nullptr && stages->is_array() && stages->as_array().size() == score.stages.size(),
                "the JSON form has a stage object per stage");
  for (std::size_t i = 0; i < score.stages.size(); ++i) {
    fuzz::require((stages->as_array()[i].find("decision") != nullptr) == score.stages[i].present,
                  "a stage object has a decision exactly when present");
  }
}

}  // namespace

VARNEL_FUZZ_ENTRY(episode) {
  const auto [receipts, manifest, stages] = fuzz::split_inputs<3>(fuzz::text_of(data, size));
  auto value = json::parse(*receipts);
  if (!value) return 0;
  auto inputs = ScoreEpisodeReceiptInput::read_list_from_value(std::move(*value));
  if (!inputs) return 0;
  std::optional<trust_anchor::TrustAnchorSet> anchors;
  if (manifest) {
    auto read = trust_anchor::TrustAnchorSet::from_json(*manifest);
    if (read) anchors = std::move(*read);
  }
  const std::vector<std::string> expected = expected_stages_of(stages);

  const auto unanchored_steps = episode_steps(*inputs, nullptr);
  if (!unanchored_steps) return 0;
  const EpisodeScore unanchored = episode::score_episode(*unanchored_steps, expected);
  check_score(unanchored, *unanchored_steps, expected);
  fuzz::require(
      std::ranges::none_of(unanchored.stages,
                           [](const auto& s) { return s.witnessed_state == WitnessedState::VerifiedWitnessed; }),
      "without anchors no stage is witnessed");
  if (unanchored.pass) fuzz::require(expected.empty() && inputs->empty(), "without anchors only nothing passes");
  if (!anchors) return 0;

  const auto anchored_steps = episode_steps(*inputs, &*anchors);
  fuzz::require(anchored_steps.has_value(), "the anchors do not change which receipts load");
  EpisodeScore anchored = episode::score_episode(*anchored_steps, expected);
  check_score(anchored, *anchored_steps, expected);
  for (episode::StageScore& s : anchored.stages) {
    if (s.witnessed_state == WitnessedState::VerifiedWitnessed) s.witnessed_state = WitnessedState::Provisional;
  }
  fuzz::require(anchored.encounter_id == unanchored.encounter_id && anchored.stages == unanchored.stages &&
                    anchored.complete == unanchored.complete && anchored.chain_intact == unanchored.chain_intact &&
                    anchored.errors == unanchored.errors,
                "the anchors change only which stages are witnessed");
  return 0;
}
