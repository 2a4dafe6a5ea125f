// Reading the drift baseline records: the forms, the field formats and the member types the validator
// relies on.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "schemas/drift/drift_baseline_v1.h"
#include "schemas/json_literal.h"
#include "schemas/record_fixtures.h"

namespace varnel::schemas::test {
namespace {

// Starts from the valid fixture on each call, so the edits of one row cannot reach another.
json::Value source_with(std::initializer_list<Edit> edits) {
  return edited(record_fixture("DriftBaselineSourceV1"), edits);
}
// An edit path may be dotted to reach into a nested record: "source.extra" adds a member inside
// the source.
json::Value baseline_with(std::initializer_list<Edit> edits) {
  return edited(record_fixture("DriftBaselineV1"), edits);
}

TEST(DriftBaselineSourceV1, FieldFormatsAndMembers) {
  // Seeds and window bounds are u64 values held as strings in one canonical spelling: "0" reads,
  // but "00", "+7" and the empty string do not, and 18446744073709551616 is 2^64, one past the
  // largest. Sample counts are i64 numbers: the lowest value reads, 9223372036854775808 is one too
  // high, and 1.0 or 1e3 is refused although its value is whole. Refused text is shown escaped, so
  // a real tab appears as \t.
  const std::pair<json::Value, std::string> cases[] = {
      {source_with({{"composer_seed", J(R"("0")")}}), "<ok>"},
      {source_with({{"composer_seed", J("null")}, {"window", removed}}), "<ok>"},
      {source_with({{"mode", J(R"({"golden_dataset":null})")}}), "<ok>"},
      {source_with({{"burn_in_sample_count", J("-9223372036854775808")}}), "<ok>"},
      {source_with({{"composer_seed", J(R"("00")")}}), R"(value "00" is not a canonical decimal u64 string)"},
      {source_with({{"burn_in_window_start", J(R"("+7")")}}), R"(value "+7" is not a canonical decimal u64 string)"},
      {source_with({{"burn_in_window_end", J(R"("")")}}), R"(value "" is not a canonical decimal u64 string)"},
      {source_with({{"composer_seed", J(R"("18446744073709551616")")}}),
       R"(value "18446744073709551616" is not a canonical decimal u64 string)"},
      {source_with({{"corpus_bundle_sha256", J('"' + std::string(64, 'A') + '"')}}),
       "value \"" + std::string(64, 'A') + "\" is not a 64-char lowercase-hex SHA-256 digest"},
      {source_with({{"efficacy_report_sha256", J(R"("a\tb")")}}),
       R"(value "a\tb" is not a 64-char lowercase-hex SHA-256 digest)"},
      {source_with({{"sample_count", J("1.0")}}), "invalid number"},
      {source_with({{"sample_count", J("1e3")}}), "invalid number"},
      {source_with({{"null_window_sample_count", J("9223372036854775808")}}), "invalid number"},
      {source_with({{"sample_count", J(R"("5")")}}), R"(invalid type: string "5", expected i64)"},
      {source_with({{"sample_count", J("null")}}), "invalid type: null, expected i64"},
      {source_with({{"null_window_sanity_verdict", J(R"("maybe")")}}),
       "unknown variant `maybe`, expected `pass` or `fail`"},
      {source_with({{"mode", J(R"("live")")}}), "unknown variant `live`, expected `pinned` or `golden_dataset`"},
      {J(R"(["pinned", null, 1, "t"])"), "invalid length 4, expected struct DriftBaselineSourceV1 with 12 elements"},
  };
  // The row's JSON is printed on a mismatch, since the expected message alone may not tell rows
  // apart.
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(message_of(DriftBaselineSourceV1::read_from_value(value)), expected) << json::write_compact(value);

  // None is written as null, so the written form holds all twelve members.
  auto minimal = DriftBaselineSourceV1::read_from_value(J(R"({"mode":"pinned","sample_count":3,"produced_at":"p"})"));
  // Stops the test here if the read failed, because the next line dereferences the result.
  ASSERT_TRUE(minimal);
  // The input gives only three of the members, and the other nine come back as null. Order follows
  // the declaration, not the input: window is written between mode and sample_count although the
  // input never names it.
  EXPECT_EQ(text_of(DriftBaselineSourceV1::to_value(*minimal)),
            R"({"mode":"pinned","window":null,"sample_count":3,"produced_at":"p","corpus_bundle_sha256":null,)"
            R"("composer_seed":null,"burn_in_window_start":null,"burn_in_window_end":null,"burn_in_sample_count":null,)"
            R"("null_window_sample_count":null,"null_window_sanity_verdict":null,"efficacy_report_sha256":null})");
}

TEST(DriftBaselineV1, FormsAndSummary) {
  // The summary must be an object, but its contents are not judged here, so a string inside it
  // passes. With metric_id and method both removed, the earlier one is reported. In the
  // seven-element row the nested source is itself an array of twelve elements and reads correctly,
  // which leaves the surplus 7 as the only error.
  const std::pair<json::Value, std::string> cases[] = {
      {baseline_with({{"summary", J("{}")}}), "<ok>"},
      {baseline_with({{"summary", J(R"({"s":"strings are the validator's business"})")}}), "<ok>"},
      {baseline_with({{"summary", J("[1]")}}), "invalid type: sequence, expected a map"},
      {baseline_with({{"summary", J("null")}}), "invalid type: null, expected a map"},
      {baseline_with({{"source.extra", J("1")}}),
       "unknown field `extra`, expected one of `mode`, `window`, `sample_count`, `produced_at`, "
       "`corpus_bundle_sha256`, "
       "`composer_seed`, `burn_in_window_start`, `burn_in_window_end`, `burn_in_sample_count`, "
       "`null_window_sample_count`, `null_window_sanity_verdict`, `efficacy_report_sha256`"},
      {baseline_with({{"metric_id", removed}, {"method", removed}}), "missing field `metric_id`"},
      {J(R"(["drift_baseline.v1", "m"])"), "invalid length 2, expected struct DriftBaselineV1 with 6 elements"},
      {J(R"(["drift_baseline.v1", "m", "x", "c", {}, ["pinned", null, 0, "t", null, null, null, null, null, null, null, null], 7])"),
       "invalid length 7, expected fewer elements in array"},
      {J("7"), "invalid type: number, expected struct DriftBaselineV1"},
  };
  // The message covers the nested source too: a fault inside it surfaces as the baseline's own
  // message, with no path in front.
  for (const auto& [value, expected] : cases)
    EXPECT_EQ(message_of(DriftBaselineV1::read_from_value(value)), expected) << json::write_compact(value);
}

}  // namespace
}  // namespace varnel::schemas::test
