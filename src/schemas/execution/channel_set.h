#pragma once
// The channels an execution stage runs on: one to five channel words, in byte order, none twice.

#include <vector>

#include "schemas/execution/vocabulary.h"
#include "schemas/runtime/record.h"

namespace varnel::schemas {

struct ControlCatalogV1_ChannelSetUnchecked {
  std::vector<ControlCatalogV1_ChannelSetChannels> channels;  // document order

  VARNEL_RECORD(ControlCatalogV1_ChannelSetUnchecked);
  static constexpr auto describe() {
    using T = ControlCatalogV1_ChannelSetUnchecked;
    return record("ControlCatalogV1__ChannelSetUnchecked", required<&T::channels, codec::non_empty_list<>>("channels"));
  }
  static constexpr auto checks() {
    return record_checks<ControlCatalogV1_ChannelSetUnchecked>(
        max_items("channels", unit_variant_names_v<ControlCatalogV1_Channel>.size()), sorted("channels", "$"),
        unique("channels", "$"));
  }
  friend bool operator==(const ControlCatalogV1_ChannelSetUnchecked&,
                         const ControlCatalogV1_ChannelSetUnchecked&) = default;
};

using ControlCatalogV1_ChannelSet = Checked<ControlCatalogV1_ChannelSetUnchecked>;

}  // namespace varnel::schemas
