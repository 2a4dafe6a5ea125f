// score-episode: one governed episode scored as a standalone verifier. Every receipt of the episode is
// verified here, and each step's witnessed flag comes from that verdict, never from the input. The
// expected stages come from --stage, or from a charter policy document that is verified against the
// pinned trust-anchor manifest before anything in it is used.
//
// Nothing reaches standard output before the score: a failure on the way leaves it empty. A score that
// does not pass is printed, then fails the run.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "artifacts/policy_document.h"
#include "cli/commands.h"
#include "cli/inputs.h"
#include "cli/manifest_input.h"
#include "cli/output.h"
#include "core/message.h"
#include "platform/files.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/unicode.h"
#include "report/episode.h"

namespace varnel::cli {
namespace {

using trust_anchor::TrustAnchorSet;
using Anchors = std::optional<TrustAnchorSet>;

constexpr std::string_view kParsingInput = "parsing episode receipt array";
constexpr std::string_view kScoreFailed =
    "episode score failed: pass=false (see the printed EpisodeScore JSON for detail)";
constexpr std::string_view kNotAnArtifact =
    "step {}: `receipt` is not a recognized episode artifact (expected a v2 SarvekReceipt or v2 Attestation carrying "
    "the episode tags)";
constexpr std::string_view kReadingCharter = "reading charter {}";
constexpr std::string_view kParsingCharter = "parsing charter {} as JSON";
constexpr std::string_view kCharterNeedsAnchors =
    "--charter requires --trust-anchors and --anchor-sha256: the charter's Ed25519 signature must verify against a "
    "pinned Manifest-role trust anchor before its expected_stages can be trusted (fail closed)";
constexpr std::string_view kCharterRefused = "charter {} refused: {}";
constexpr std::string_view kCharterNotAnchored =
    "charter {} refused: no active Manifest-role trust anchor matches its signer_key_id, so the Ed25519 signature "
    "cannot be verified; anchor the policy-signing key in --trust-anchors (fail closed)";
constexpr std::string_view kStagesElement = "charter {}: expected_stages must be an array of strings, got element {}";
constexpr std::string_view kStagesValue = "charter {}: expected_stages must be an array of strings, got {}";
constexpr std::string_view kNoStagesNotice =
    "notice: charter {} verified but carries no expected_stages; keeping the default stage list [{}]\n";

// The charter's stage list: none when the member is absent, null or empty.
std::expected<std::optional<std::vector<std::string>>, Error> charter_expected_stages(const json::Value& charter,
                                                                                      const std::string& path) {
  const json::Value* stages = charter.find("expected_stages");
  if (stages == nullptr || stages->is_null()) return std::nullopt;
  if (!stages->is_array())
    return std::unexpected(Error(message::fill(kStagesValue, path, json::write_compact(*stages))));
  if (stages->as_array().empty()) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(stages->as_array().size());
  for (const json::Value& element : stages->as_array()) {
    if (!element.is_string())
      return std::unexpected(Error(message::fill(kStagesElement, path, json::write_compact(element))));
    names.push_back(element.as_string());
  }
  return names;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
  return text;
}

// The stages to score against: --stage's list, or the stages of a charter whose content hash and
// signature hold under the pinned manifest. The charter is read and parsed before the anchors are
// asked for, so an unreadable charter is reported as such.
std::expected<std::vector<std::string>, Error> resolve_expected_stages(const std::optional<Path>& charter_path,
                                                                       std::vector<std::string> stages,
                                                                       const Anchors& anchors) {
  if (!charter_path) return stages;
  const std::string path = display_path(*charter_path);
  auto bytes = read_whole_input(*charter_path, files::kNoLimit);
  if (!bytes) return std::unexpected(Error::wrap_text(message::fill(kReadingCharter, path), bytes.error().text()));
  if (!unicode::is_valid_utf8(*bytes))
    return std::unexpected(Error::wrap_text(message::fill(kReadingCharter, path), std::string(kInvalidUtf8)));
  auto charter = json::parse(*bytes);
  if (!charter)
    return std::unexpected(Error::wrap_text(message::fill(kParsingCharter, path), charter.error().to_string()));
  if (!anchors) return std::unexpected(Error(std::string(kCharterNeedsAnchors)));

  if (auto hashed = policy_document::verify_content_hash(*charter); !hashed)
    return std::unexpected(Error(message::fill(kCharterRefused, path, hashed.error().to_string())));
  auto signed_policy = policy_document::verify_signed_policy(*charter, anchors);
  if (!signed_policy)
    return std::unexpected(Error(message::fill(kCharterRefused, path, signed_policy.error().to_string())));
  if (*signed_policy != policy_document::SignedPolicy::Verified)
    return std::unexpected(Error(message::fill(kCharterNotAnchored, path)));

  auto from_charter = charter_expected_stages(*charter, path);
  if (!from_charter) return std::unexpected(std::move(from_charter.error()));
  if (*from_charter) return std::move(**from_charter);
  write_stderr(message::fill(kNoStagesNotice, path, joined(stages)));
  return stages;
}

}  // namespace

Outcome run(const cmd::ScoreEpisode& c) {
  auto value = read_json(c.input);
  if (!value) return std::unexpected(std::move(value.error()));
  auto inputs = episode::ScoreEpisodeReceiptInput::read_list_from_value(std::move(*value));
  if (!inputs) return std::unexpected(Error::wrap_text(std::string(kParsingInput), std::move(inputs.error())));

  auto anchors = load_pinned_anchor_set(c.trust_anchors, c.anchor_sha256);
  if (!anchors) return std::unexpected(std::move(anchors.error()));
  auto expected = resolve_expected_stages(c.charter, c.stages, *anchors);
  if (!expected) return std::unexpected(std::move(expected.error()));

  // Verification never fails the load: a receipt that does not verify gives a step that is not witnessed.
  const TrustAnchorSet* anchor_set = *anchors ? &**anchors : nullptr;
  std::vector<episode::EpisodeStep> steps;
  steps.reserve(inputs->size());
  for (std::size_t i = 0; i < inputs->size(); ++i) {
    auto step = episode::load_episode_step(std::move((*inputs)[i]), anchor_set);
    if (!step) return std::unexpected(Error(message::fill(kNotAnArtifact, std::to_string(i))));
    steps.push_back(std::move(*step));
  }

  const episode::EpisodeScore score = episode::score_episode(steps, *expected);
  if (Outcome printed = print_json_line(episode::EpisodeScore::to_value(score)); !printed) return printed;
  if (!score.pass) return std::unexpected(Error(std::string(kScoreFailed)));
  return ExitStatus::Success;
}

}  // namespace varnel::cli
