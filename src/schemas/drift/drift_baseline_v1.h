#pragma once
// The drift baseline: the reference statistics of one drift metric (which metric, by which method,
// against which catalog version, from which source sample) with a free summary of numbers. The reader
// takes the form only; the baseline's own rules (schema version, non-empty names, a summary free of
// strings) are checked by the drift baselines of governance, which name each failure in their own words.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "schemas/runtime/map_codec.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

enum class DriftBaselineSourceV1Mode : std::uint8_t { Pinned, GoldenDataset };
constexpr auto unit_variant_names(DriftBaselineSourceV1Mode) {
  return std::to_array<std::string_view>({"pinned", "golden_dataset"});
}

enum class DriftBaselineSourceV1NullWindowSanityVerdict : std::uint8_t { Pass, Fail };
constexpr auto unit_variant_names(DriftBaselineSourceV1NullWindowSanityVerdict) {
  return std::to_array<std::string_view>({"pass", "fail"});
}

struct DriftBaselineSourceV1 {
  DriftBaselineSourceV1Mode mode{};
  std::optional<std::string> window;
  std::int64_t sample_count = 0;
  std::string produced_at;
  std::optional<std::string> corpus_bundle_sha256;
  std::optional<std::string> composer_seed;
  std::optional<std::string> burn_in_window_start;
  std::optional<std::string> burn_in_window_end;
  std::optional<std::int64_t> burn_in_sample_count;
  std::optional<std::int64_t> null_window_sample_count;
  std::optional<DriftBaselineSourceV1NullWindowSanityVerdict> null_window_sanity_verdict;
  std::optional<std::string> efficacy_report_sha256;

  // Optional members are nullable: absent or null is none, written as null, and the array form holds
  // all twelve.
  VARNEL_RECORD(DriftBaselineSourceV1);
  static constexpr auto describe() {
    using T = DriftBaselineSourceV1;
    using I64 = codec::strict_integer<std::int64_t>;
    return record("DriftBaselineSourceV1",  //
                  required<&T::mode>("mode"), nullable<&T::window>("window"),
                  required<&T::sample_count, I64>("sample_count"), required<&T::produced_at>("produced_at"),
                  nullable<&T::corpus_bundle_sha256, codec::sha256_hex>("corpus_bundle_sha256"),
                  nullable<&T::composer_seed, codec::u64_string>("composer_seed"),
                  nullable<&T::burn_in_window_start, codec::u64_string>("burn_in_window_start"),
                  nullable<&T::burn_in_window_end, codec::u64_string>("burn_in_window_end"),
                  nullable<&T::burn_in_sample_count, I64>("burn_in_sample_count"),
                  nullable<&T::null_window_sample_count, I64>("null_window_sample_count"),
                  nullable<&T::null_window_sanity_verdict>("null_window_sanity_verdict"),
                  nullable<&T::efficacy_report_sha256, codec::sha256_hex>("efficacy_report_sha256"));
  }
  friend bool operator==(const DriftBaselineSourceV1&, const DriftBaselineSourceV1&) = default;
};

struct DriftBaselineV1 {
  static constexpr std::string_view kSchemaVersion = "drift_baseline.v1";

  std::string schema_version;
  std::string metric_id;
  std::string method;
  std::string catalog_version;
  json::Value summary;  // a JSON object
  DriftBaselineSourceV1 source;

  VARNEL_RECORD(DriftBaselineV1);
  static constexpr auto describe() {
    using T = DriftBaselineV1;
    return record("DriftBaselineV1",  //
                  required<&T::schema_version>("schema_version"), required<&T::metric_id>("metric_id"),
                  required<&T::method>("method"), required<&T::catalog_version>("catalog_version"),
                  required<&T::summary, codec::json_object>("summary"), required<&T::source>("source"));
  }
  friend bool operator==(const DriftBaselineV1&, const DriftBaselineV1&) = default;
};

}  // namespace varnel::schemas
