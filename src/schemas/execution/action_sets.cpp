// The readers, list readers and writers of a channel's actions entry and of an action set, told once and
// instantiated for the inline, review and advisory action families.

#include "schemas/execution/action_sets.h"

namespace varnel::schemas {

VARNEL_RECORD_TEMPLATE_IMPL(ControlCatalogV1_ChannelActionsUnchecked)
VARNEL_RECORD_TEMPLATE_IMPL(ControlCatalogV1_ActionSetUnchecked)

template struct ControlCatalogV1_ChannelActionsUnchecked<InlineActionFamily>;
template struct ControlCatalogV1_ChannelActionsUnchecked<ReviewActionFamily>;
template struct ControlCatalogV1_ChannelActionsUnchecked<AdvisoryActionFamily>;
template struct ControlCatalogV1_ActionSetUnchecked<InlineActionFamily>;
template struct ControlCatalogV1_ActionSetUnchecked<ReviewActionFamily>;
template struct ControlCatalogV1_ActionSetUnchecked<AdvisoryActionFamily>;

}  // namespace varnel::schemas
