// Episode scoring: steps read from receipt tags, the score of steps against the expected stages (the
// encounter, stage assignment, the hash chain and its texts, the pass rule) and its JSON form.

#include "report/episode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/json/writer.h"
#include "test_support.h"

namespace varnel::episode {
namespace {

using verify_state::VerifyState;

json::Value str(std::string_view s) { return json::Value::string(std::string(s)); }

// A verifiability tag needs room for both affixes. "customer_enforced." has 18 characters and
// ".verifiability" 14, so the shortest match has 32 and an empty name between two dots.
// "customer_enforced.verifiability" has 31: it starts and ends correctly, but only by using one
// dot twice, and a reader that tested prefix and suffix without the length would cut out a name of
// negative size.
TEST(EpisodeStepFromTags, ReadsOnlyStringTagsByTheirNames) {
  // clang-format off
  const Tags tags = {
      {"encounter_id", str("enc-1")},
      {"stage", str("consent")},
      {"decision", str("")},
      {"prev_step_hash", str("genesis")},
      {"receipt_hash", str("not read")},
      // Verifiability tags: the name between the two affixes, even an empty one.
      {"customer_enforced.asr.verifiability", str("verified")},
      {"customer_enforced..verifiability", str("attested_external")},
      // Not verifiability tags: the affixes overlap, a value that is no string, a different affix.
      {"customer_enforced.verifiability", str("verified")},
      {"customer_enforced.num.verifiability", json::Value::integer(3)},
      {"customer_enforced.x.verifiability.y", str("verified")},
      {"Customer_enforced.x.verifiability", str("verified")},
  };
  // clang-format on
  const EpisodeStep step = episode_step_from_tags("h-1", tags, VerifyState::VerifiedWitnessed);
  // The receipt hash is the argument "h-1", so a tag called receipt_hash cannot replace it.
  EXPECT_EQ(step, (EpisodeStep{.encounter_id = "enc-1",
                               .stage = "consent",
                               .decision = "",
                               .receipt_hash = "h-1",
                               .prev_step_hash = "genesis",
                               .verifiability = {{"", "attested_external"}, {"asr", "verified"}},
                               .witnessed = true}));

  // A tag of any other JSON type counts as missing.
  const Tags mistyped = {{"encounter_id", json::Value::integer(1)},
                         {"stage", json::Value::null()},
                         {"decision", json::Value::boolean(true)},
                         {"prev_step_hash", json::Value::array()}};
  // Missing encounter, stage and decision become empty text, so they look the same as tags that
  // were present but empty. The link stays nullopt instead, which lets scoring tell a missing link
  // from one with the wrong value.
  EXPECT_EQ(episode_step_from_tags("h-2", mistyped, VerifyState::VerifiedWitnessed),
            (EpisodeStep{.encounter_id = "",
                         .stage = "",
                         .decision = "",
                         .receipt_hash = "h-2",
                         .prev_step_hash = std::nullopt,
                         .verifiability = {},
                         .witnessed = true}));
}

TEST(EpisodeStepFromTags, OnlyAWitnessedVerdictMakesAWitnessedStep) {
  // Walks the enumerators by number, which relies on them being contiguous with Unknown last. One
  // added after Unknown would not be tested.
  for (std::size_t i = 0; i <= static_cast<std::size_t>(VerifyState::Unknown); ++i) {
    const auto verdict = static_cast<VerifyState>(i);
    // The tags are empty, so the flag can come from the verdict alone.
    EXPECT_EQ(episode_step_from_tags("h", {}, verdict).witnessed, verdict == VerifyState::VerifiedWitnessed)
        << verify_state::name(verdict);
  }
}

// A step of `stage` in encounter "enc-1", receipt hash "h-<stage>", witnessed, linked to `prev`.
EpisodeStep step(std::string stage, std::optional<std::string> prev, bool witnessed = true,
                 std::string encounter = "enc-1") {
  EpisodeStep s;
  s.encounter_id = std::move(encounter);
  // The hash and the decision are built from `stage` before it is moved into the step below;
  // moving it first would leave them without the stage's name. Two steps of one stage get the same
  // hash, so a successor's link fits either of them.
  s.receipt_hash = "h-" + stage;
  s.decision = "ok-" + stage;
  s.stage = std::move(stage);
  s.prev_step_hash = std::move(prev);
  s.witnessed = witnessed;
  return s;
}

// One call of score_episode and its full outcome. The error texts are compared whole and in order:
// encounter findings, then stage findings, then chain findings.
struct ScoreCase {
  std::string_view name;
  std::vector<EpisodeStep> steps;
  std::vector<std::string> expected;
  std::vector<std::string> errors;
  // True when each expected stage has a step, and so also when no stages are expected. Surplus or
  // duplicate steps do not change it.
  bool complete;
  // Falls only with a chain finding. Stage and encounter findings leave it true, and an episode
  // without steps has an intact chain.
  bool chain_intact;
  // Needs a complete episode, an intact chain, no errors and witnessed steps. The row with a step
  // verified locally only shows the last condition by itself: nothing is reported, yet it does not
  // pass.
  bool pass;
};

// The chain follows the expected stages, not the order given, and compares each present step's
// link with the hash of the present step before it. For stages a, b, c with b absent, c must link
// to "h-a"; "h-b" breaks the chain. Steps of unexpected stages are left out of the walk. With "a"
// expected twice the same step is visited twice, so its "genesis" is then compared with "h-a" and
// fails.
TEST(ScoreEpisode, FindingsAndVerdicts) {
  const std::vector<std::string> two = {"consent", "transcription"};
  const std::vector<std::string> abc = {"a", "b", "c"};
  // clang-format off
  const ScoreCase cases[] = {
      {"no steps", {}, two, {}, false, true, false},
      {"no steps, no stages", {}, {}, {}, true, true, true},
      {"a chained, witnessed episode",
       {step("consent", "genesis"), step("transcription", "h-consent")},
       two, {}, true, true, true},
      {"given in another order, scored in episode order",
       {step("transcription", "h-consent"), step("consent", "genesis")},
       two, {}, true, true, true},
      {"a step verified locally only",
       {step("consent", "genesis", false), step("transcription", "h-consent")},
       two, {}, true, true, false},
      {"head without a link",
       {step("consent", std::nullopt), step("transcription", "h-consent")},
       two, {R"(chain: head stage "consent" does not commit genesis (found None))"}, true, false, false},
      {"head linked elsewhere",
       {step("consent", "abc"), step("transcription", "h-consent")},
       two, {R"(chain: head stage "consent" does not commit genesis (found Some("abc")))"}, true, false, false},
      {"head linked to GENESIS",
       {step("consent", "GENESIS"), step("transcription", "h-consent")},
       two, {R"(chain: head stage "consent" does not commit genesis (found Some("GENESIS")))"}, true, false, false},
      {"later step without a link",
       {step("consent", "genesis"), step("transcription", std::nullopt)},
       two, {R"(chain: stage "transcription" is missing its prev_step_hash link)"}, true, false, false},
      {"later step linked elsewhere",
       {step("consent", "genesis"), step("transcription", "h-other")},
       two, {R"(chain: stage "transcription" prev_step_hash "h-other" != preceding receipt_hash "h-consent")"},
       true, false, false},
      {"every link is checked",
       {step("a", std::nullopt), step("b", "x"), step("c", std::nullopt)},
       abc,
       {R"(chain: head stage "a" does not commit genesis (found None))",
        R"(chain: stage "b" prev_step_hash "x" != preceding receipt_hash "h-a")",
        R"(chain: stage "c" is missing its prev_step_hash link)"},
       true, false, false},
      {"a gap: the step after it links to the last present one",
       {step("a", "genesis"), step("c", "h-a")}, abc, {}, false, true, false},
      {"a gap: linking to the missing stage breaks the chain",
       {step("a", "genesis"), step("c", "h-b")},
       abc, {R"(chain: stage "c" prev_step_hash "h-b" != preceding receipt_hash "h-a")"}, false, false, false},
      {"a stage named twice is chained to itself",
       {step("a", "genesis")},
       {"a", "a"}, {R"(chain: stage "a" prev_step_hash "genesis" != preceding receipt_hash "h-a")"}, true, false,
       false},
      {"an unexpected stage",
       {step("consent", "genesis"), step("transcription", "h-consent"), step("zzz", "h-transcription")},
       two, {R"(unexpected stage: "zzz")"}, true, true, false},
      {"a step without a stage",
       {step("consent", "genesis"), step("", "h-consent"), step("transcription", "h-consent")},
       two, {R"(unexpected stage: "")"}, true, true, false},
      {"a stage quoted with its escapes",
       {step("con\"sent\n", "genesis")}, {}, {R"(unexpected stage: "con\"sent\n")"}, true, true, false},
      {"a duplicate stage",
       {step("consent", "genesis"), step("consent", "genesis"), step("transcription", "h-consent")},
       two, {R"(duplicate stage: "consent")"}, true, true, false},
      {"steps of two encounters",
       {step("consent", "genesis"), step("transcription", "h-consent", true, "enc-2")},
       two, {"mixed encounter_id: steps span more than one episode"}, true, true, false},
      {"no encounter on the first step",
       {step("consent", "genesis", true, ""), step("transcription", "h-consent")},
       two,
       {"mixed encounter_id: steps span more than one episode",
        "empty encounter_id: no committed episode correlation key (encounter_id tag missing or blank on every step)"},
       true, true, false},
      {"no encounter on any step",
       {step("consent", "genesis", true, ""), step("transcription", "h-consent", true, "")},
       two,
       {"empty encounter_id: no committed episode correlation key (encounter_id tag missing or blank on every step)"},
       true, true, false},
      {"findings in the order found",
       {step("b", "h-a", true, ""), step("zzz", "genesis"), step("b", std::nullopt)},
       abc,
       {"mixed encounter_id: steps span more than one episode",
        "empty encounter_id: no committed episode correlation key (encounter_id tag missing or blank on every step)",
        R"(unexpected stage: "zzz")", R"(duplicate stage: "b")",
        R"(chain: head stage "b" does not commit genesis (found None))"},
       false, false, false},
  };
  // clang-format on
  for (const ScoreCase& c : cases) {
    const EpisodeScore score = score_episode(c.steps, c.expected);
    EXPECT_EQ(score.errors, c.errors) << c.name;
    EXPECT_EQ(score.complete, c.complete) << c.name;
    EXPECT_EQ(score.chain_intact, c.chain_intact) << c.name;
    EXPECT_EQ(score.pass, c.pass) << c.name;
    // There is one stage score per expected entry, whatever the steps are: an absent stage still
    // gets one, a stage listed twice gets two, and an unexpected step adds none.
    EXPECT_EQ(score.stages.size(), c.expected.size()) << c.name;
  }
}

TEST(ScoreEpisode, StageScores) {
  // Not witnessed, so its stage is scored Provisional although the step is present.
  EpisodeStep local = step("b", "h-a", false);
  EpisodeStep first_a = step("a", "genesis");
  EpisodeStep last_a = step("a", "genesis");
  last_a.decision = "";  // the last step of a stage is the one scored, an empty decision included
  // The order matters: last_a comes after first_a, so stage "a" is expected to show the empty
  // decision and not "ok-a". Stage "c" has no step and shows nullopt, which keeps an absent
  // decision apart from an empty one.
  const std::vector<EpisodeStep> steps = {first_a, last_a, local};
  const EpisodeScore score = score_episode(steps, std::vector<std::string>{"a", "b", "c"});
  // clang-format off
  const std::vector<StageScore> expected = {
      {"a", true, "", VerifiabilityClass::Unclassified, WitnessedState::VerifiedWitnessed},
      {"b", true, "ok-b", VerifiabilityClass::Unclassified, WitnessedState::Provisional},
      {"c", false, std::nullopt, VerifiabilityClass::Unclassified, WitnessedState::Absent},
  };
  // clang-format on
  EXPECT_EQ(score.stages, expected);
  EXPECT_EQ(score.encounter_id, "enc-1");
  // The encounter is read from the steps, so without any there is none, even though a stage is
  // expected.
  EXPECT_EQ(score_episode({}, std::vector<std::string>{"a"}).encounter_id, std::nullopt);
}

// One "attested_external" decides the class, even beside an unknown value. Otherwise each value
// must be "verified" or "independently_verifiable", in exactly that case, to give Verified. A step
// with no values is Unclassified, not Verified by default.
TEST(ScoreEpisode, VerifiabilityClassOfAScoredStep) {
  using VC = VerifiabilityClass;
  const struct {
    std::map<std::string, std::string> values;
    VerifiabilityClass expected;
  } cases[] = {
      {{}, VC::Unclassified},
      {{{"x", "verified"}}, VC::Verified},
      {{{"x", "verified"}, {"y", "independently_verifiable"}}, VC::Verified},
      {{{"x", "verified"}, {"y", "independently_verifiable"}, {"z", "attested_external"}}, VC::AttestedExternal},
      {{{"x", "other"}, {"z", "attested_external"}}, VC::AttestedExternal},
      {{{"x", "verified"}, {"y", "Verified"}}, VC::Unclassified},
      {{{"x", ""}}, VC::Unclassified},
  };
  for (const auto& c : cases) {
    EpisodeStep s = step("a", "genesis");
    s.verifiability = c.values;
    // The span borrows the local step, which has to live through the call.
    const EpisodeScore score = score_episode(std::span(&s, 1), std::vector<std::string>{"a"});
    // Compares the names so that a mismatch prints readable text. The rows have no label, so the
    // message gives the number of values instead.
    EXPECT_EQ(name(score.stages.at(0).verifiability_class), name(c.expected)) << c.values.size();
  }
}

TEST(EpisodeScoreJson, MembersAndTheirCanonicalText) {
  EpisodeStep consent = step("consent", "genesis");
  consent.verifiability = {{"asr", "verified"}};
  // No step is supplied for "transcription", so the expected JSON has complete and pass false
  // while the chain, a single step linked to genesis, is intact.
  const EpisodeScore passing =
      score_episode(std::span(&consent, 1), std::vector<std::string>{"consent", "transcription"});
  // Canonical text has its members sorted by name, so this checks content and not the order of
  // insertion. The absent stage has no decision member at all, neither null nor an empty string.
  EXPECT_EQ(*json::write_canonical(EpisodeScore::to_value(passing)),
            R"({"chain_intact":true,"complete":false,"encounter_id":"enc-1","errors":[],"pass":false,"stages":[)"
            R"({"decision":"ok-consent","present":true,"stage":"consent","verifiability_class":"verified",)"
            R"("witnessed_state":"verified_witnessed"},)"
            R"({"present":false,"stage":"transcription","verifiability_class":"unclassified",)"
            R"("witnessed_state":"absent"}]})");

  // Without an encounter the member is left out; errors are strings in their order.
  EpisodeStep nameless = step("zzz", std::nullopt, false, "");
  // No stages are expected, so "zzz" never enters the chain and its missing link is not reported:
  // complete and chain_intact are true, and the two errors alone prevent a pass. The middle
  // literal uses the ~ delimiter because its text contains a closing parenthesis followed by a
  // quote, which would end a plain raw string early.
  EXPECT_EQ(*json::write_canonical(
                EpisodeScore::to_value(score_episode(std::span(&nameless, 1), std::vector<std::string>{}))),
            R"({"chain_intact":true,"complete":true,"errors":["empty encounter_id: no committed episode correlation )"
            R"~(key (encounter_id tag missing or blank on every step)","unexpected stage: \"zzz\""],"pass":false,)~"
            R"("stages":[]})");
}

}  // namespace
}  // namespace varnel::episode
