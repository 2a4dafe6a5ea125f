// Drift baseline validation: the checks in their order, and the canonical text and digest of the
// document exactly as given.

#include "governance/drift_baseline.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/crypto.h"
#include "test_support.h"

namespace varnel::baseline {
namespace {

using test_support::parse;

// A count of 0 sits on the edge of what is allowed, since only values below 0 are refused. The
// nine other source members may be left out.
constexpr std::string_view kSource = R"({"mode":"pinned","sample_count":0,"produced_at":"t"})";

// The arguments are pasted in unescaped. version and metric land between quotes, so they must
// already be valid JSON string content, while summary and source must each be a complete JSON
// value.
std::string baseline_text(std::string_view version, std::string_view metric, std::string_view summary,
                          std::string_view source = kSource) {
  return R"({"schema_version":")" + std::string(version) + R"(","metric_id":")" + std::string(metric) +
         R"(","method":"psi","catalog_version":"2024.1","summary":)" + std::string(summary) + R"(,"source":)" +
         std::string(source) + "}";
}

// Folds success and failure into one string, so that a table row can expect either of them with
// the same comparison.
std::string outcome_of(std::string_view text) {
  auto v = validate_baseline_artifact(parse(text));
  return v ? "<ok>" : v.error().to_string();
}

TEST(DriftBaseline, ChecksInOrder) {
  const std::string summary_message =
      "baseline summary must contain only numeric/count/boolean/null scalar values and nested arrays/maps";
  struct Case {
    std::string text;
    std::string outcome;
  };
  // Rows that break several rules show which check comes first. The v2 row also has an empty
  // metric_id and a string in its summary, yet only the version is reported; an empty metric_id
  // and a negative sample_count are each reported ahead of the same string. A metric_id of one
  // space counts as non-empty, and burn_in_sample_count may be negative.
  const Case cases[] = {
      {baseline_text("drift_baseline.v1", " ", R"({"a":[1,[true,null],{"b":{"c":-0.5}}]})"), "<ok>"},
      {baseline_text("drift_baseline.v1", "m", "{}",
                     R"({"mode":"pinned","sample_count":0,"produced_at":"t","burn_in_sample_count":-1})"),
       "<ok>"},
      {baseline_text("drift_baseline.v2", "", R"({"s":"x"})"),
       R"(baseline schema_version must be 'drift_baseline.v1', got "drift_baseline.v2")"},
      {baseline_text("drift\\tbaseline", "m", "{}"),
       R"(baseline schema_version must be 'drift_baseline.v1', got "drift\tbaseline")"},
      {baseline_text("drift_baseline.v1", "", R"({"s":"x"})"),
       "baseline metric_id, method, and catalog_version must be non-empty"},
      {baseline_text("drift_baseline.v1", "m", R"({"s":"x"})",
                     R"({"mode":"pinned","sample_count":-1,"produced_at":"t"})"),
       "baseline source.sample_count must be >= 0"},
      {baseline_text("drift_baseline.v1", "m", R"({"a":[1,{"b":[null,"deep"]}]})"), summary_message},
      {baseline_text("drift_baseline.v1", "m", R"({"big":1e400})"),
       "baseline RFC 8785 canonicalization failed: canonicalization error: serialization error: NaN and "
       "+/-Infinity are not permitted in JSON"},
      {baseline_text("drift_baseline.v1", "m", "[1]"),
       "drift_baseline.v1 schema validation failed: invalid type: sequence, expected a map"},
      {baseline_text("drift_baseline.v1", "m", "{}", R"({"mode":"pinned","sample_count":0,"produced_at":"t","x":1})"),
       "drift_baseline.v1 schema validation failed: unknown field `x`, expected one of `mode`, `window`, "
       "`sample_count`, `produced_at`, `corpus_bundle_sha256`, `composer_seed`, `burn_in_window_start`, "
       "`burn_in_window_end`, `burn_in_sample_count`, `null_window_sample_count`, `null_window_sanity_verdict`, "
       "`efficacy_report_sha256`"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome_of(c.text), c.outcome) << c.text;

  // The helper accepts a bare array, although the [1] row above fails because a summary must be a
  // map. It judges the values inside, not the outer shape.
  EXPECT_TRUE(is_scalar_summary_value(parse(R"([{"k":[null]},1.5,false])")));
  // One string four arrays down is enough to refuse the whole value.
  EXPECT_FALSE(is_scalar_summary_value(parse(R"([[[["s"]]]])")));
}

TEST(DriftBaseline, CanonicalTextAndDigestOfTheDocumentAsGiven) {
  // Spacing, member order and number spelling all differ from the canonical form: 1.0 has to come
  // out as 1 and 1e2 as 100.
  const std::string reordered =
      R"( { "summary" : { "n" : 1.0, "b" : [ 1e2 ] }, "source":{"produced_at":"t","sample_count":0,"mode":{"pinned":null}},)"
      R"( "catalog_version":"c","method":"m","metric_id":"x","schema_version":"drift_baseline.v1" } )";
  auto v = validate_baseline_artifact(parse(reordered));
  ASSERT_TRUE(v) << v.error().to_string();
  // Members sorted, numbers in shortest form, the mode as it was written (not as the record writes it).
  EXPECT_EQ(v->canonical_json,
            R"({"catalog_version":"c","method":"m","metric_id":"x","schema_version":"drift_baseline.v1",)"
            R"("source":{"mode":{"pinned":null},"produced_at":"t","sample_count":0},"summary":{"b":[100],"n":1}})");
  // Hashing the returned text again ties the two fields together, so a change to one without the
  // other fails here.
  EXPECT_EQ(v->sha256, crypto::sha256_hex(v->canonical_json));
  EXPECT_EQ(*baseline_sha256(parse(reordered)), v->sha256);
  EXPECT_EQ(v->record.metric_id, "x");

  // The array form is accepted, and its text and digest are those of the array.
  const std::string array_form =
      R"(["drift_baseline.v1","x","m","c",{},["pinned",null,0,"t",null,null,null,null,null,null,null,null]])";
  // Positions stand for member names: six at the top and twelve in the source, with null for
  // absent ones. The input is already compact, so its canonical text equals it byte for byte.
  auto a = validate_baseline_artifact(parse(array_form));
  ASSERT_TRUE(a) << a.error().to_string();
  EXPECT_EQ(a->canonical_json, array_form);
  EXPECT_EQ(a->sha256, crypto::sha256_hex(array_form));

  // An empty array is refused by its length, and the error comes back in place of a digest.
  EXPECT_EQ(
      baseline_sha256(parse("[]")).error().to_string(),
      "drift_baseline.v1 schema validation failed: invalid length 0, expected struct DriftBaselineV1 with 6 elements");
}

}  // namespace
}  // namespace varnel::baseline
